/*
 * Runs one connection's request loop. do_read arms a fresh parser with the limits from the shared
 * server state. on_read then routes the request, answers an error, or hands the socket to a
 * WebsocketSession. send and on_write write the response and loop back to do_read unless the
 * connection is to close. Every pending handler holds a shared_ptr to the session, so it lives as
 * long as an operation is outstanding.
 */
#include "http_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/beast/websocket.hpp>

#include "websocket_session.hpp"

namespace kinmap::cloud {

namespace beast = boost::beast;
namespace net = boost::asio;

HttpSession::HttpSession(net::ip::tcp::socket&& socket, ConnectionSlot slot)
    : m_stream(std::move(socket)), m_slot(std::move(slot)) {}

void HttpSession::run() {
    // Starts on the socket's own executor so every later handler runs there.
    net::dispatch(m_stream.get_executor(), beast::bind_front_handler(&HttpSession::do_read, shared_from_this()));
}

void HttpSession::do_read() {
    const auto& limits = m_slot.state().limits;
    // A new parser per request, since a Beast parser reads only one message.
    m_parser.emplace();
    m_parser->body_limit(limits.max_body_bytes);
    m_parser->header_limit(static_cast<std::uint32_t>(limits.max_header_bytes));
    m_stream.expires_after(std::chrono::seconds(limits.read_timeout_seconds));
    http::async_read(m_stream, m_buffer, *m_parser, beast::bind_front_handler(&HttpSession::on_read, shared_from_this()));
}

void HttpSession::on_read(beast::error_code ec, std::size_t) {
    // The client closed, went idle past the timeout, or the operation was cancelled: close without
    // answering.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == net::error::operation_aborted) {
        return do_close();
    }
    if (ec) {
        // Oversized or malformed input: answer once, then drop the connection.
        HttpResponse response{ec == http::error::body_limit ? http::status::payload_too_large
                              : ec == http::error::header_limit ? http::status::request_header_fields_too_large
                                                                 : http::status::bad_request,
                              11};
        response.set(http::field::content_type, "application/json; charset=utf-8");
        response.body() = nlohmann::json{{"code", "PGRST000"}, {"message", "bad request: " + ec.message()}}.dump();
        response.keep_alive(false);
        response.prepare_payload();
        return send(std::move(response));
    }
    auto& request = m_parser->get();
    if (beast::websocket::is_upgrade(request)) {
        const std::string_view target(request.target().data(), request.target().size());
        if (target.substr(0, target.find('?')) == "/realtime/v1/websocket") {
            m_stream.expires_never();
            // The socket, the connection slot and the upgrade request all move to the WebSocket
            // session; this session issues no further operation and goes away once no handler
            // holds it.
            std::make_shared<WebsocketSession>(m_stream.release_socket(), std::move(m_slot))->run(m_parser->release());
            return;
        }
    }
    send(route(request, m_slot.state().routes));
}

void HttpSession::send(HttpResponse response) {
    const bool keep_alive = response.keep_alive();
    // Kept in a member shared_ptr because async_write needs the response alive until on_write;
    // keep_alive is read before the move.
    m_response = std::make_shared<HttpResponse>(std::move(response));
    m_stream.expires_after(std::chrono::seconds(m_slot.state().limits.read_timeout_seconds));
    http::async_write(m_stream, *m_response,
                      beast::bind_front_handler(&HttpSession::on_write, shared_from_this(), keep_alive));
}

void HttpSession::on_write(bool keep_alive, beast::error_code ec, std::size_t) {
    m_response.reset();
    if (ec) return do_close();
    if (!keep_alive) return do_close();
    do_read();
}

void HttpSession::do_close() {
    beast::error_code ec;
    m_stream.socket().shutdown(net::ip::tcp::socket::shutdown_send, ec);
    m_stream.close();
}

}  // namespace kinmap::cloud
