/*
 * Runs one realtime WebSocket with Boost.Beast: it checks the API key on the HTTP upgrade,
 * completes the handshake, registers with the hub, then reads text frames in a loop and passes
 * them to a RealtimeConnection. That connection's reply frames and the frames for hub events go
 * into a bounded send queue. Only the front of the queue is ever being written, and on_write
 * starts the next, so writes never overlap. Hub calls are posted to the socket's executor, and
 * m_closing stops further reads, writes and sends once an error or close occurs.
 */
#include "websocket_session.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "rest_query.hpp"
#include "timestamp.hpp"

namespace kinmap::cloud {

namespace beast = boost::beast;
namespace net = boost::asio;
namespace websocket = beast::websocket;

WebsocketSession::WebsocketSession(net::ip::tcp::socket&& socket, ConnectionSlot slot)
    : m_ws(std::move(socket)), m_slot(std::move(slot)) {}

void WebsocketSession::run(http::request<http::string_body> upgrade) {
    const std::string_view target(upgrade.target().data(), upgrade.target().size());
    const auto mark = target.find('?');
    std::string apikey, vsn;
    if (mark != std::string_view::npos) {
        for (auto& [key, value] : split_query(target.substr(mark + 1))) {
            // Key names are compared exactly; when a key repeats, the last value wins.
            if (key == "apikey") apikey = value;
            if (key == "vsn") vsn = value;
        }
    }
    // The apikey header is used only when the query string supplied none.
    if (auto it = upgrade.find("apikey"); it != upgrade.end() && apikey.empty()) apikey = std::string(it->value());
    auto& routes = m_slot.state().routes;
    if (apikey != routes.anon_key) {
        // Refuse the upgrade with a plain 401 and drop the connection.
        auto response = std::make_shared<HttpResponse>(http::status::unauthorized, upgrade.version());
        response->set(http::field::content_type, "application/json; charset=utf-8");
        response->body() = R"({"message":"Invalid API key"})";
        response->keep_alive(false);
        response->prepare_payload();
        http::async_write(m_ws.next_layer(), *response, [self = shared_from_this(), response](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->m_ws.next_layer().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
        });
        return;
    }
    // Only the exact text "2.0.0" selects V2 framing; any other value, or none, gives V1.
    m_connection.emplace(routes.jwt, routes.anon_key, vsn == "2.0.0" ? PhoenixVersion::V2 : PhoenixVersion::V1);
    m_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    // A message larger than the limit fails the read, and on_read then stops the session.
    m_ws.read_message_max(m_slot.state().limits.max_ws_message_bytes);
    m_ws.async_accept(upgrade, beast::bind_front_handler(&WebsocketSession::on_accept, shared_from_this()));
}

void WebsocketSession::on_accept(beast::error_code ec) {
    if (ec) return;
    // Only sessions whose handshake succeeded are registered, so the hub never delivers to a
    // refused upgrade.
    m_slot.state().hub.add(shared_from_this());
    do_read();
}

void WebsocketSession::do_read() {
    m_ws.async_read(m_buffer, beast::bind_front_handler(&WebsocketSession::on_read, shared_from_this()));
}

void WebsocketSession::on_read(beast::error_code ec, std::size_t) {
    if (ec) {
        m_closing = true;
        return;
    }
    // Binary frames are ignored, but their bytes are still consumed below.
    if (m_ws.got_text()) {
        const std::string text = beast::buffers_to_string(m_buffer.data());
        auto output = m_connection->on_text(text, now_seconds());
        for (auto& frame : output.frames) send(std::move(frame));
    }
    // The whole buffer is consumed so the next read starts empty.
    m_buffer.consume(m_buffer.size());
    if (!m_closing) do_read();
}

void WebsocketSession::deliver(std::shared_ptr<const std::vector<ChangeEvent>> events) {
    net::post(m_ws.get_executor(), [self = shared_from_this(), events] {
        // The event batch is shared across sessions, and events posted after closing are dropped
        // here.
        if (self->m_closing || !self->m_connection) return;
        const auto now = now_seconds();
        for (const auto& event : *events) {
            for (auto& frame : self->m_connection->on_change(event, now)) self->send(std::move(frame));
        }
    });
}

void WebsocketSession::shut_down() {
    net::post(m_ws.get_executor(), [self = shared_from_this()] { self->close_now(); });
}

void WebsocketSession::send(std::string frame) {
    if (m_closing) return;
    const auto& limits = m_slot.state().limits;
    // Example: with a byte limit of 1000 and 900 bytes queued, a 200-byte frame closes the session
    // instead of being queued.
    if (m_queue.size() >= limits.max_ws_queue_messages || m_queued_bytes + frame.size() > limits.max_ws_queue_bytes) {
        close_now();  // a slow reader: drop it rather than buffer without end
        return;
    }
    m_queued_bytes += frame.size();
    m_queue.push_back(std::move(frame));
    // A queue size of one means no write was in flight, so one is started; otherwise on_write
    // picks this frame up later.
    if (m_queue.size() == 1) do_write();
}

void WebsocketSession::do_write() {
    m_ws.text(true);
    m_ws.async_write(net::buffer(m_queue.front()), beast::bind_front_handler(&WebsocketSession::on_write, shared_from_this()));
}

void WebsocketSession::on_write(beast::error_code ec, std::size_t) {
    if (ec) {
        m_closing = true;
        return;
    }
    // The byte count is reduced by the front frame's size before that frame is popped.
    m_queued_bytes -= m_queue.front().size();
    m_queue.pop_front();
    if (!m_queue.empty() && !m_closing) do_write();
}

void WebsocketSession::close_now() {
    // Repeated calls do nothing, since m_closing is set on the first.
    if (m_closing) return;
    m_closing = true;
    beast::error_code ignored;
    // Closing the TCP stream cancels pending reads and writes; the session then ends.
    beast::get_lowest_layer(m_ws).socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(m_ws).close();
}

}  // namespace kinmap::cloud
