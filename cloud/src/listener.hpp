// Accepts TCP connections and starts an HttpSession for each, within the connection budget.
// Thread affinity: runs on its own strand; stop() may be called from any thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

#include "kinmap/result.hpp"
#include "server_state.hpp"

namespace kinmap::cloud {

class Listener : public std::enable_shared_from_this<Listener> {
public:
    static Result<std::shared_ptr<Listener>> create(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                                                    std::shared_ptr<ServerState> state);
    void run();
    void stop();
    unsigned short port() const;

private:
    Listener(boost::asio::io_context& io, std::shared_ptr<ServerState> state);
    void do_accept();
    void on_accept(boost::system::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::steady_timer m_backoff;
    std::shared_ptr<ServerState> m_state;
};

}  // namespace kinmap::cloud
