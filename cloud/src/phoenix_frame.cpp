/*
 * Converts between JSON text and PhoenixFrame in both channel serialisations. decode_frame rejects
 * text that does not parse or is nested too deeply, then checks the shape for the version. It
 * turns integer refs into decimal strings and replaces any non-object payload with an empty
 * object, so callers always get string-or-null refs and an object payload. encode_frame writes the
 * fields back in the layout of the version.
 */
#include "phoenix_frame.hpp"

#include "json_limits.hpp"

namespace kinmap::cloud {

namespace {
// A ref may be null, a string or an integer; any other type makes a V2 frame invalid and is
// dropped to null in V1.
bool ref_like(const nlohmann::json& value) { return value.is_null() || value.is_string() || value.is_number_integer(); }
nlohmann::json normalize_ref(const nlohmann::json& value) {
    // Integer refs become strings, e.g. 7 becomes "7", so replies echo refs in one type.
    return value.is_number_integer() ? nlohmann::json(std::to_string(value.get<long long>())) : value;
}
}  // namespace

std::optional<PhoenixFrame> decode_frame(std::string_view text, PhoenixVersion version) {
    // Parsing without exceptions: bad text yields a discarded value rather than a throw.
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || nested_deeper_than(parsed)) return std::nullopt;
    PhoenixFrame frame;
    if (version == PhoenixVersion::V2) {
        // V2 needs exactly five elements; the payload at index 4 may be any JSON here and is
        // coerced after the branch.
        if (!parsed.is_array() || parsed.size() != 5 || !ref_like(parsed[0]) || !ref_like(parsed[1]) ||
            !parsed[2].is_string() || !parsed[3].is_string()) {
            return std::nullopt;
        }
        frame.join_ref = normalize_ref(parsed[0]);
        frame.ref = normalize_ref(parsed[1]);
        frame.topic = parsed[2].get<std::string>();
        frame.event = parsed[3].get<std::string>();
        frame.payload = parsed[4];
    } else {
        if (!parsed.is_object() || !parsed.contains("topic") || !parsed["topic"].is_string() || !parsed.contains("event") ||
            !parsed["event"].is_string()) {
            return std::nullopt;
        }
        frame.topic = parsed["topic"].get<std::string>();
        frame.event = parsed["event"].get<std::string>();
        // A missing V1 payload defaults to an empty object; a present non-object payload is
        // replaced after the branch.
        frame.payload = parsed.contains("payload") ? parsed["payload"] : nlohmann::json::object();
        frame.ref = parsed.contains("ref") && ref_like(parsed["ref"]) ? normalize_ref(parsed["ref"]) : nlohmann::json(nullptr);
        frame.join_ref = parsed.contains("join_ref") && ref_like(parsed["join_ref"]) ? normalize_ref(parsed["join_ref"])
                                                                                     : nlohmann::json(nullptr);
    }
    if (!frame.payload.is_object()) frame.payload = nlohmann::json::object();
    return frame;
}

std::string encode_frame(const PhoenixFrame& frame, PhoenixVersion version) {
    if (version == PhoenixVersion::V2) {
        return nlohmann::json::array({frame.join_ref, frame.ref, frame.topic, frame.event, frame.payload}).dump();
    }
    return nlohmann::json{{"topic", frame.topic},
                          {"event", frame.event},
                          {"payload", frame.payload},
                          {"ref", frame.ref},
                          {"join_ref", frame.join_ref}}
        .dump();
}

}  // namespace kinmap::cloud
