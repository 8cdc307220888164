/*
 * Accepts TCP connections and starts an HttpSession for each, within the connection budget of the
 * shared ServerState. create opens, binds and listens, then run starts an accept loop in which
 * every on_accept queues the next accept. stop closes the acceptor on its strand, which ends the
 * loop.
 */
#include "listener.hpp"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/bind_handler.hpp>

#include "http_session.hpp"

namespace kinmap::cloud {

namespace net = boost::asio;

Listener::Listener(net::io_context& io, std::shared_ptr<ServerState> state)
    : m_io(io), m_acceptor(net::make_strand(io)), m_backoff(m_acceptor.get_executor()), m_state(std::move(state)) {}

Result<std::shared_ptr<Listener>> Listener::create(net::io_context& io, const net::ip::tcp::endpoint& endpoint,
                                                   std::shared_ptr<ServerState> state) {
    // Wrapped in a shared_ptr at once so shared_from_this is valid in the later handlers.
    std::shared_ptr<Listener> listener(new Listener(io, std::move(state)));
    boost::system::error_code ec;
    auto& acceptor = listener->m_acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the previous one succeeded; the first error ends up in the message.
    if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        return make_error("cannot listen on " + endpoint.address().to_string() + ":" + std::to_string(endpoint.port()) +
                          ": " + ec.message());
    }
    return listener;
}

unsigned short Listener::port() const {
    boost::system::error_code ec;
    // After binding to port 0 this is the port the system chose.
    return m_acceptor.local_endpoint(ec).port();
}

void Listener::run() { do_accept(); }

void Listener::stop() {
    net::post(m_acceptor.get_executor(), [self = shared_from_this()] {
        boost::system::error_code ec;
        self->m_acceptor.close(ec);
        self->m_backoff.cancel();
    });
}

void Listener::do_accept() {
    // Each accepted socket gets its own new strand, so sessions do not share one executor.
    m_acceptor.async_accept(net::make_strand(m_io), boost::beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
}

void Listener::on_accept(boost::system::error_code ec, net::ip::tcp::socket socket) {
    // stop() closed the acceptor: end the loop without accepting again.
    if (ec == net::error::operation_aborted || !m_acceptor.is_open()) return;
    if (ec) {
        // Out of descriptors or similar: accepting again at once would spin; pause briefly.
        m_backoff.expires_after(std::chrono::milliseconds(100));
        m_backoff.async_wait([self = shared_from_this()](boost::system::error_code) {
            if (self->m_acceptor.is_open()) self->do_accept();
        });
        return;
    }
    {
        // fetch_add returns the count before this connection: with a limit of 100 and 100 open, it
        // returns 100, the increment is undone and the socket closed.
        if (m_state->connections.fetch_add(1) >= m_state->limits.max_connections) {
            m_state->connections.fetch_sub(1);
            boost::system::error_code ignored;
            socket.close(ignored);  // over the budget: refuse rather than queue without end
        } else {
            std::make_shared<HttpSession>(std::move(socket), ConnectionSlot(m_state))->run();
        }
    }
    do_accept();
}

}  // namespace kinmap::cloud
