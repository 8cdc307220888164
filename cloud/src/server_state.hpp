// What every connection of one server shares: the route context, the realtime hub and the
// connection budget. Any thread: the counters are atomic, the rest is immutable or locked inside.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "router.hpp"

namespace kinmap::cloud {

class RealtimeHub;

struct ServerLimits {
    std::size_t max_connections = 1024;
    std::size_t max_body_bytes = 8 * 1024 * 1024;
    std::size_t max_header_bytes = 16 * 1024;
    int read_timeout_seconds = 30;
    std::size_t max_ws_message_bytes = 1024 * 1024;
    std::size_t max_ws_queue_messages = 1024;
    std::size_t max_ws_queue_bytes = 8 * 1024 * 1024;
};

struct ServerState {
    RouteContext& routes;
    RealtimeHub& hub;
    ServerLimits limits;
    std::atomic<std::size_t> connections{0};
};

// Holds one slot of the connection budget for the life of a session.
class ConnectionSlot {
public:
    explicit ConnectionSlot(std::shared_ptr<ServerState> state) : m_state(std::move(state)) {}
    ConnectionSlot(ConnectionSlot&& other) noexcept : m_state(std::move(other.m_state)) {}
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    ~ConnectionSlot() {
        if (m_state) m_state->connections.fetch_sub(1);
    }
    ServerState& state() const { return *m_state; }
    const std::shared_ptr<ServerState>& shared() const { return m_state; }

private:
    std::shared_ptr<ServerState> m_state;
};

}  // namespace kinmap::cloud
