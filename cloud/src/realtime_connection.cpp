/*
 * Implements the realtime protocol for one socket. on_text decodes each frame and dispatches
 * heartbeats, joins, leaves and token updates, keeping joined channels by topic together with the
 * user and expiry from the channel's token. on_change then matches committed changes against those
 * channels. A join registers all requested postgres_changes bindings under fresh ids, or replies
 * with an error and registers none. A channel sees a change only while it holds a non-anonymous
 * user id equal to the change's user and its expiry lies after now.
 */
#include "realtime_connection.hpp"

#include "tables.hpp"

namespace kinmap::cloud {

namespace {

// Per-connection caps: bindings requested in one join, and distinct topics joined at once.
constexpr std::size_t kMaxBindings = 32;
constexpr std::size_t kMaxChannels = 64;

// Parses "column=op.value" into the binding, e.g. "age=gte.18" gives column age, op gte and the
// single value 18, and "id=in.(1,2)" gives values 1 and 2. An empty filter means no filter and
// succeeds. It fails on a missing '=', an empty column, a missing '.', an unknown op or an in-list
// without surrounding parentheses, possibly leaving the binding partly filled.
bool parse_filter(const std::string& filter, RealtimeBinding& binding) {
    if (filter.empty()) return true;
    const auto eq = filter.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    binding.filter_column = filter.substr(0, eq);
    const std::string rest = filter.substr(eq + 1);
    const auto dot = rest.find('.');
    if (dot == std::string::npos) return false;
    binding.filter_op = rest.substr(0, dot);
    const std::string value = rest.substr(dot + 1);
    static const char* ops[] = {"eq", "neq", "lt", "lte", "gt", "gte", "in"};
    bool known = false;
    for (const char* op : ops) known = known || binding.filter_op == op;
    if (!known) return false;
    if (binding.filter_op == "in") {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')') return false;
        std::string item;
        // Splits on commas with no trimming or quoting, so "(a, b)" yields "a" and " b", and "()"
        // yields one empty value.
        for (char c : value.substr(1, value.size() - 2)) {
            if (c == ',') {
                binding.filter_values.push_back(item);
                item.clear();
            } else {
                item.push_back(c);
            }
        }
        binding.filter_values.push_back(item);
    } else {
        binding.filter_values.push_back(value);
    }
    return true;
}

// Text form used for comparison: strings as they are, null as "null", other values as their JSON
// dump, e.g. 5 as "5" and true as "true".
std::string as_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return "null";
    return value.dump();
}

// No filter matches every row; a filtered binding never matches a row that lacks the column or
// holds null in it.
bool filter_matches(const RealtimeBinding& binding, const nlohmann::json& row) {
    if (binding.filter_op.empty()) return true;
    if (!row.is_object() || !row.contains(binding.filter_column)) return false;
    const auto& value = row[binding.filter_column];
    if (value.is_null()) return false;
    const std::string text = as_text(value);
    // in compares the text forms exactly, with no numeric conversion.
    if (binding.filter_op == "in") {
        for (const auto& v : binding.filter_values) {
            if (v == text) return true;
        }
        return false;
    }
    // Ops other than in always carry exactly one value, pushed by parse_filter.
    const std::string& wanted = binding.filter_values.front();
    int order;
    // Numeric row values compare numerically with the parsed filter value, and a value stod cannot
    // parse makes the row not match. Other values compare as strings lexicographically, so "10"
    // sorts before "9".
    if (value.is_number()) {
        try {
            const double a = value.get<double>(), b = std::stod(wanted);
            order = a < b ? -1 : (a > b ? 1 : 0);
        } catch (...) {
            return false;
        }
    } else {
        order = text.compare(wanted);
    }
    if (binding.filter_op == "eq") return order == 0;
    if (binding.filter_op == "neq") return order != 0;
    if (binding.filter_op == "lt") return order < 0;
    if (binding.filter_op == "lte") return order <= 0;
    if (binding.filter_op == "gt") return order > 0;
    // Any op reaching here is gte, since parse_filter admits only the seven listed.
    return order >= 0;  // gte
}

// Column descriptions sent with each change: integer columns as int4, every other type as text.
nlohmann::json columns_of(const Table& table) {
    nlohmann::json columns = nlohmann::json::array();
    for (const auto& c : table.columns) {
        columns.push_back({{"name", c.name}, {"type", c.type == ColumnType::Integer ? "int4" : "text"}});
    }
    return columns;
}

}  // namespace

// The reply carries the request's join_ref, ref and topic so the client can pair it with its
// request.
std::string RealtimeConnection::reply(const PhoenixFrame& to, const std::string& status, nlohmann::json response) const {
    PhoenixFrame frame{to.join_ref, to.ref, to.topic, "phx_reply", {{"status", status}, {"response", std::move(response)}}};
    return encode_frame(frame, m_version);
}

// Classifies a token. An absent, non-string or empty token, or one equal to the anon key, is
// Anonymous without verification. A token that fails verification is Refused, with a reason that
// singles out expiry. A verified token without a string role is Refused. Any role other than
// authenticated, or a missing string sub, downgrades to Anonymous. Otherwise the result is Valid,
// with sub as the user id and exp truncated to whole seconds.
RealtimeConnection::TokenResult RealtimeConnection::check_token(const nlohmann::json& token, std::int64_t now) const {
    if (!token.is_string() || token.get<std::string>().empty() || token.get<std::string>() == m_anon_key) {
        return {TokenCheck::Anonymous, {}, 0, {}};
    }
    auto claims = m_key.verify(token.get<std::string>(), now);
    if (!claims) {
        const bool expired = claims.error().code == static_cast<int>(JwtFailure::Expired);
        return {TokenCheck::Refused, {}, 0, expired ? "InvalidJWTToken: Token has expired" : "InvalidJWTToken: " + claims.error().message};
    }
    const auto& c = claims.value();
    if (!c.contains("role") || !c["role"].is_string()) return {TokenCheck::Refused, {}, 0, "InvalidJWTToken: Fields `role` and `exp` are required in JWT"};
    if (c["role"] != "authenticated" || !c.contains("sub") || !c["sub"].is_string()) return {TokenCheck::Anonymous, {}, 0, {}};
    return {TokenCheck::Valid, c["sub"].get<std::string>(), static_cast<std::int64_t>(c["exp"].get<double>()), {}};
}

// Handles phx_join. A refused token and the caps are checked before any binding is parsed. Each
// binding needs schema public, a string table that is "*" or a known realtime table, an event of
// *, INSERT, UPDATE or DELETE, and a parsable filter. The first bad binding aborts the whole join
// with an error reply and leaves any earlier channel on the topic untouched.
void RealtimeConnection::on_join(const PhoenixFrame& frame, std::int64_t now, RealtimeOutput& out) {
    const auto& payload = frame.payload;
    const nlohmann::json config = payload.contains("config") && payload["config"].is_object() ? payload["config"] : nlohmann::json::object();
    const nlohmann::json wanted = config.contains("postgres_changes") && config["postgres_changes"].is_array()
                                      ? config["postgres_changes"] : nlohmann::json::array();
    const auto token = check_token(payload.contains("access_token") ? payload["access_token"] : nlohmann::json(), now);
    if (token.check == TokenCheck::Refused) {
        out.frames.push_back(reply(frame, "error", {{"reason", token.reason}}));
        return;
    }
    // A rejoin of a topic already held replaces that channel, so it passes even at the channel
    // cap.
    if (wanted.size() > kMaxBindings || (m_channels.size() >= kMaxChannels && !m_channels.count(frame.topic))) {
        out.frames.push_back(reply(frame, "error", {{"reason", "Too many channels or bindings on one connection"}}));
        return;
    }
    Channel channel{frame.join_ref, token.user_id, token.expires_at, {}};
    nlohmann::json answered = nlohmann::json::array();
    for (const auto& item : wanted) {
        RealtimeBinding binding;
        // Using item.value with a null default makes a missing schema fail the comparison instead
        // of throwing.
        const bool shaped = item.is_object() && item.value("schema", nlohmann::json()) == "public" && item.contains("table") &&
                            item["table"].is_string() && (!item.contains("event") || item["event"].is_string()) &&
                            (!item.contains("filter") || item["filter"].is_string());
        if (shaped) {
            binding.event = item.value("event", std::string("*"));
            binding.table = item["table"].get<std::string>();
        }
        const Table* table = shaped ? find_table(binding.table) : nullptr;
        // Without a valid shape, binding.event stays empty, so event_ok fails too.
        const bool table_ok = shaped && (binding.table == "*" || (table && table->realtime));
        const bool event_ok = binding.event == "*" || binding.event == "INSERT" || binding.event == "UPDATE" || binding.event == "DELETE";
        if (!table_ok || !event_ok || !parse_filter(item.value("filter", std::string()), binding)) {
            out.frames.push_back(reply(frame, "error",
                                       {{"reason", "Unable to subscribe to changes with given parameters. Please check "
                                                   "Realtime is enabled for the given connect parameters: [" + item.dump() + "]"}}));
            return;
        }
        // Ids rise from 1000 across all joins on this connection and are not reused, so the ids
        // listed by on_change stay unambiguous.
        binding.id = m_next_binding_id++;
        nlohmann::json echo = {{"id", binding.id}, {"event", binding.event}, {"schema", "public"}, {"table", binding.table}};
        if (item.contains("filter")) echo["filter"] = item["filter"];
        answered.push_back(std::move(echo));
        channel.bindings.push_back(std::move(binding));
    }
    const bool has_bindings = !channel.bindings.empty();
    // Replaces any previous channel on this topic, dropping its old bindings and token.
    m_channels[frame.topic] = std::move(channel);
    out.frames.push_back(reply(frame, "ok", {{"postgres_changes", answered}}));
    if (has_bindings) {
        // The system message names the channel without a leading "realtime:", e.g. topic
        // "realtime:room1" gives "room1"; 9 is the length of that prefix.
        const std::string name = frame.topic.rfind("realtime:", 0) == 0 ? frame.topic.substr(9) : frame.topic;
        PhoenixFrame system{frame.join_ref, nullptr, frame.topic, "system",
                            {{"extension", "postgres_changes"}, {"status", "ok"}, {"message", "Subscribed to PostgreSQL"}, {"channel", name}}};
        out.frames.push_back(encode_frame(system, m_version));
    }
}

// Handles access_token for a joined topic and ignores unknown topics silently. A refused token
// sends a system error and phx_close, then removes the channel. An anonymous token keeps the
// channel but clears its user. A valid token replaces user and expiry, which lets a channel keep
// receiving past its old token's expiry.
void RealtimeConnection::on_access_token(const PhoenixFrame& frame, std::int64_t now, RealtimeOutput& out) {
    auto it = m_channels.find(frame.topic);
    if (it == m_channels.end()) return;
    const auto token = check_token(frame.payload.contains("access_token") ? frame.payload["access_token"] : nlohmann::json(), now);
    if (token.check == TokenCheck::Refused) {
        const std::string name = frame.topic.rfind("realtime:", 0) == 0 ? frame.topic.substr(9) : frame.topic;
        PhoenixFrame system{it->second.join_ref, nullptr, frame.topic, "system",
                            {{"extension", "system"}, {"status", "error"}, {"message", token.reason}, {"channel", name}}};
        out.frames.push_back(encode_frame(system, m_version));
        PhoenixFrame close{it->second.join_ref, nullptr, frame.topic, "phx_close", nlohmann::json::object()};
        out.frames.push_back(encode_frame(close, m_version));
        m_channels.erase(it);
        return;
    }
    if (token.check == TokenCheck::Anonymous) {
        // A signed-out client keeps its channel but sees nothing until it signs in again.
        it->second.user_id.clear();
        it->second.expires_at = 0;
        return;
    }
    it->second.user_id = token.user_id;
    it->second.expires_at = token.expires_at;
}

// Heartbeats and joins are handled before the topic lookup, so they work on topics not yet joined.
RealtimeOutput RealtimeConnection::on_text(std::string_view text, std::int64_t now) {
    RealtimeOutput out;
    const auto frame = decode_frame(text, m_version);
    if (!frame) return out;  // garbage is ignored; the socket stays usable
    if (frame->topic == "phoenix" && frame->event == "heartbeat") {
        out.frames.push_back(reply(*frame, "ok", nlohmann::json::object()));
        return out;
    }
    if (frame->event == "phx_join") {
        on_join(*frame, now, out);
        return out;
    }
    auto it = m_channels.find(frame->topic);
    if (it == m_channels.end()) {
        // Frames without a ref expect no reply, so an unknown topic gets an error only when a ref
        // is present.
        if (!frame->ref.is_null()) out.frames.push_back(reply(*frame, "error", {{"reason", "unmatched topic"}}));
        return out;
    }
    if (frame->event == "phx_leave") {
        out.frames.push_back(reply(*frame, "ok", nlohmann::json::object()));
        PhoenixFrame close{frame->join_ref, frame->ref, frame->topic, "phx_close", nlohmann::json::object()};
        out.frames.push_back(encode_frame(close, m_version));
        m_channels.erase(it);
        return out;
    }
    if (frame->event == "access_token") {
        on_access_token(*frame, now, out);
        return out;
    }
    // Any other event on a joined topic is acknowledged when it has a ref and otherwise ignored.
    if (!frame->ref.is_null()) out.frames.push_back(reply(*frame, "ok", nlohmann::json::object()));
    return out;
}

// Builds one postgres_changes frame per eligible channel, listing the ids of every binding that
// matches the change's table, event and filter. Filters test old_record for DELETE and record
// otherwise. Changes to tables find_table does not know produce nothing.
std::vector<std::string> RealtimeConnection::on_change(const ChangeEvent& event, std::int64_t now) const {
    std::vector<std::string> frames;
    const Table* table = find_table(event.table);
    if (!table) return frames;
    for (const auto& [topic, channel] : m_channels) {
        // Skips anonymous channels, channels of other users and expired channels; an expiry equal
        // to now already counts as expired.
        if (channel.user_id.empty() || channel.user_id != event.user_id || channel.expires_at <= now) continue;
        nlohmann::json ids = nlohmann::json::array();
        const nlohmann::json& row = event.type == "DELETE" ? event.old_record : event.record;
        for (const auto& binding : channel.bindings) {
            if (binding.table != "*" && binding.table != event.table) continue;
            if (binding.event != "*" && binding.event != event.type) continue;
            if (!filter_matches(binding, row)) continue;
            ids.push_back(binding.id);
        }
        if (ids.empty()) continue;
        nlohmann::json data = {{"schema", "public"},
                               {"table", event.table},
                               {"commit_timestamp", event.commit_timestamp},
                               {"type", event.type},
                               {"columns", columns_of(*table)},
                               {"record", event.record},
                               {"old_record", event.old_record},
                               {"errors", nullptr}};
        PhoenixFrame frame{nullptr, nullptr, topic, "postgres_changes", {{"ids", ids}, {"data", std::move(data)}}};
        frames.push_back(encode_frame(frame, m_version));
    }
    return frames;
}

}  // namespace kinmap::cloud
