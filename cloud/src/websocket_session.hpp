// One realtime WebSocket: reads Phoenix frames, answers through a RealtimeConnection and sends
// committed changes from the hub. The send queue is bounded: a client that does not keep up is
// closed instead of buffered without end. Thread affinity: its socket's strand; deliver() and
// shut_down() may be called from any thread (they post to the strand).
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "realtime_connection.hpp"
#include "realtime_hub.hpp"
#include "server_state.hpp"

namespace kinmap::cloud {

class WebsocketSession : public RealtimeSubscriber, public std::enable_shared_from_this<WebsocketSession> {
public:
    WebsocketSession(boost::asio::ip::tcp::socket&& socket, ConnectionSlot slot);
    void run(http::request<http::string_body> upgrade);

    void deliver(std::shared_ptr<const std::vector<ChangeEvent>> events) override;
    void shut_down() override;

private:
    void on_accept(boost::beast::error_code ec);
    void do_read();
    void on_read(boost::beast::error_code ec, std::size_t bytes);
    void send(std::string frame);
    void do_write();
    void on_write(boost::beast::error_code ec, std::size_t bytes);
    void close_now();

    boost::beast::websocket::stream<boost::beast::tcp_stream> m_ws;
    boost::beast::flat_buffer m_buffer;
    std::deque<std::string> m_queue;
    std::size_t m_queued_bytes = 0;
    bool m_closing = false;
    std::optional<RealtimeConnection> m_connection;
    ConnectionSlot m_slot;
};

}  // namespace kinmap::cloud
