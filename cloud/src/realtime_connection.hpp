// The channel state of one realtime socket: joins with postgres_changes bindings, heartbeats,
// token updates and leaves, and which committed changes this socket may see. No I/O: frames in,
// frames out, so the protocol is testable without sockets.
// Thread affinity: one thread at a time (the owning WebSocket session's strand).
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jwt.hpp"
#include "phoenix_frame.hpp"
#include "store.hpp"

namespace kinmap::cloud {

struct RealtimeBinding {
    std::int64_t id = 0;
    std::string event;   // "*", INSERT, UPDATE or DELETE
    std::string table;   // a realtime table or "*"
    std::string filter_column;
    std::string filter_op;       // eq, neq, lt, lte, gt, gte, in; empty for no filter
    std::vector<std::string> filter_values;
};

struct RealtimeOutput {
    std::vector<std::string> frames;
    bool close = false;  // the socket should be closed after sending
};

class RealtimeConnection {
public:
    RealtimeConnection(const JwtKey& key, std::string anon_key, PhoenixVersion version)
        : m_key(key), m_anon_key(std::move(anon_key)), m_version(version) {}

    RealtimeOutput on_text(std::string_view text, std::int64_t now_seconds);
    // Frames for one committed change, for every joined channel whose token user owns it and
    // whose bindings match.
    std::vector<std::string> on_change(const ChangeEvent& event, std::int64_t now_seconds) const;

private:
    struct Channel {
        nlohmann::json join_ref;
        std::string user_id;          // empty: anonymous, sees nothing
        std::int64_t expires_at = 0;
        std::vector<RealtimeBinding> bindings;
    };
    enum class TokenCheck { Anonymous, Valid, Refused };
    struct TokenResult {
        TokenCheck check;
        std::string user_id;
        std::int64_t expires_at = 0;
        std::string reason;
    };

    TokenResult check_token(const nlohmann::json& token, std::int64_t now) const;
    void on_join(const PhoenixFrame& frame, std::int64_t now, RealtimeOutput& out);
    void on_access_token(const PhoenixFrame& frame, std::int64_t now, RealtimeOutput& out);
    std::string reply(const PhoenixFrame& to, const std::string& status, nlohmann::json response) const;

    const JwtKey& m_key;
    std::string m_anon_key;
    PhoenixVersion m_version;
    std::map<std::string, Channel> m_channels;  // by topic
    std::int64_t m_next_binding_id = 1000;
};

}  // namespace kinmap::cloud
