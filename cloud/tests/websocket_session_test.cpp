// A realtime client that stops reading is closed once its bounded send queue is full, instead of
// the server buffering changes for it without end. Real sockets on loopback, in-process server.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <thread>

#include "auth_service.hpp"
#include "listener.hpp"
#include "realtime_hub.hpp"
#include "router.hpp"
#include "test_support.hpp"
#include "timestamp.hpp"

using namespace kinmap::cloud;
namespace net = boost::asio;
namespace websocket = boost::beast::websocket;
using nlohmann::json;

TEST(WebsocketSession, ASlowReaderIsClosedWhenItsQueueIsFull) {
    testing_support::TempDir dir;
    auto store = Store::open(dir.file("cloud.db"));
    ASSERT_TRUE(store);
    JwtKey key("websocket-test-secret-0123456789abcdef0123456789");
    AuthService auth(**store, key, AuthSettings{});
    RouteContext routes{**store, auth, key, "sb_publishable_test"};
    RealtimeHub hub;
    auto state = std::make_shared<ServerState>(routes, hub);
    // Small limits so the queue fills quickly, at 64 messages or 256 KiB.
    state->limits.max_ws_queue_messages = 64;
    state->limits.max_ws_queue_bytes = 256 * 1024;

    net::io_context io;
    // Port 0 lets the system pick a free port, which port() reports back.
    auto listener = Listener::create(io, {net::ip::make_address("127.0.0.1"), 0}, state);
    ASSERT_TRUE(listener) << listener.error().message;
    (*listener)->run();
    // The server runs on its own thread while this thread acts as a blocking client.
    std::thread server([&io] { io.run(); });

    {
        net::io_context client_io;
        websocket::stream<net::ip::tcp::socket> client(client_io);
        client.next_layer().connect({net::ip::make_address("127.0.0.1"), (*listener)->port()});
        client.handshake("127.0.0.1", "/realtime/v1/websocket?apikey=sb_publishable_test&vsn=2.0.0");
        const std::string token = key.sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", now_seconds() + 600}});
        // The join is the array form of a channel message: join ref, message ref, topic, event and
        // payload. The payload subscribes to every change on contacts and carries the access
        // token.
        const json join = json::array({"1", "1", "realtime:rt-u1", "phx_join",
                                       {{"config", {{"postgres_changes", json::array({{{"event", "*"}, {"schema", "public"}, {"table", "contacts"}}})}}},
                                        {"access_token", token}}});
        client.write(net::buffer(join.dump()));
        boost::beast::flat_buffer buffer;
        // Reads exactly one frame, the server's reply to the join.
        client.read(buffer);  // the join reply
        ASSERT_NE(boost::beast::buffers_to_string(buffer.data()).find("\"ok\""), std::string::npos);
        // The connection counter is the test's only view of whether the session is still alive.
        EXPECT_EQ(state->connections.load(), 1u);

        // Far more than the queue and the socket buffers hold, while the client reads nothing.
        ChangeEvent change{"contacts", "INSERT", "u1", "2025-01-01T00:00:00.000Z",
                           {{"id", "r"}, {"user_id", "u1"}, {"notes", std::string(2000, 'x')}}, json::object()};
        // Publishing stops as soon as the server drops the session, with a limit of 100 batches.
        for (int batch = 0; batch < 100 && state->connections.load() > 0; ++batch) {
            hub.publish(std::vector<ChangeEvent>(200, change));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The close happens on the server thread, so the test polls for up to 5 seconds instead of
        // checking once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (state->connections.load() > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(state->connections.load(), 0u) << "the slow reader's session was closed and released";
    }
    (*listener)->stop();
    // io is stopped so that io.run() returns on the server thread and the join below can finish.
    io.stop();
    server.join();
}

TEST(Listener, RefusesConnectionsOverTheBudgetAndReleasesSlotsOnClose) {
    testing_support::TempDir dir;
    auto store = Store::open(dir.file("cloud.db"));
    ASSERT_TRUE(store);
    JwtKey key("listener-test-secret-0123456789abcdef0123456789");
    AuthService auth(**store, key, AuthSettings{});
    RouteContext routes{**store, auth, key, "sb_publishable_test"};
    RealtimeHub hub;
    auto state = std::make_shared<ServerState>(routes, hub);
    // Two connections at most, so the third one must be refused.
    state->limits.max_connections = 2;
    net::io_context io;
    auto listener = Listener::create(io, {net::ip::make_address("127.0.0.1"), 0}, state);
    ASSERT_TRUE(listener);
    (*listener)->run();
    std::thread server([&io] { io.run(); });
    const net::ip::tcp::endpoint endpoint{net::ip::make_address("127.0.0.1"), (*listener)->port()};

    // Accepts and closes are counted on the server thread, so this polls the shared counter for up
    // to 5 seconds and returns whatever it reached.
    auto wait_for_count = [&](std::size_t wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (state->connections.load() != wanted && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return state->connections.load();
    };
    // Whether the server answers a health request on this socket (false: it closed the socket).
    auto answers = [](net::ip::tcp::socket& socket) {
        const std::string request = "GET /auth/v1/health HTTP/1.1\r\nHost: x\r\napikey: sb_publishable_test\r\n\r\n";
        boost::system::error_code ec;
        net::write(socket, net::buffer(request), ec);
        // Reads exactly 12 bytes, the length of "HTTP/1.1 200". If the server closes first, the
        // read sets ec.
        char reply[12] = {};
        net::read(socket, net::buffer(reply), ec);
        return !ec && std::string(reply, 12) == "HTTP/1.1 200";
    };
    {
        net::io_context client_io;
        net::ip::tcp::socket a(client_io), b(client_io), c(client_io);
        a.connect(endpoint);
        b.connect(endpoint);
        // The test waits until both connections are counted, so the third one is sure to be the
        // one over the budget.
        EXPECT_EQ(wait_for_count(2), 2u);
        c.connect(endpoint);
        // The third socket connects at the TCP level, but the server closes it without answering.
        EXPECT_FALSE(answers(c)) << "the third connection is over the budget";
        EXPECT_TRUE(answers(a));
        a.close();
        EXPECT_EQ(wait_for_count(1), 1u) << "a closed connection gives its slot back";
        net::ip::tcp::socket d(client_io);
        d.connect(endpoint);
        // The new connection takes the slot that a gave back.
        EXPECT_TRUE(answers(d));
    }
    // Leaving the scope closes every client socket, so the count must drop back to zero.
    EXPECT_EQ(wait_for_count(0), 0u);
    (*listener)->stop();
    io.stop();
    server.join();
}
