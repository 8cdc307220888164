// Phoenix channel frames in both serialisations: vsn 1.0.0 objects
// {topic, event, payload, ref, join_ref} and vsn 2.0.0 arrays [join_ref, ref, topic, event, payload].
// Any thread (pure functions).
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kinmap::cloud {

enum class PhoenixVersion { V1, V2 };

struct PhoenixFrame {
    nlohmann::json join_ref;  // string or null
    nlohmann::json ref;       // string or null
    std::string topic;
    std::string event;
    nlohmann::json payload = nlohmann::json::object();
};

// nullopt for anything that is not a well-formed frame of that version.
std::optional<PhoenixFrame> decode_frame(std::string_view text, PhoenixVersion version);
std::string encode_frame(const PhoenixFrame& frame, PhoenixVersion version);

}  // namespace kinmap::cloud
