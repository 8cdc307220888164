// One HTTP/1.1 connection: reads requests with size limits and a read timeout, answers each with
// route(), and hands WebSocket upgrades on /realtime/v1/websocket to a WebsocketSession.
// Thread affinity: runs on its socket's strand.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <optional>

#include "server_state.hpp"

namespace kinmap::cloud {

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(boost::asio::ip::tcp::socket&& socket, ConnectionSlot slot);
    void run();

private:
    void do_read();
    void on_read(boost::beast::error_code ec, std::size_t bytes);
    void send(HttpResponse response);
    void on_write(bool keep_alive, boost::beast::error_code ec, std::size_t bytes);
    void do_close();

    boost::beast::tcp_stream m_stream;
    boost::beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::shared_ptr<HttpResponse> m_response;
    ConnectionSlot m_slot;
};

}  // namespace kinmap::cloud
