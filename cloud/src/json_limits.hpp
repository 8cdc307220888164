// Hostile JSON can nest millions of levels deep. Parsing and destroying such a value is safe, but
// copying or printing it recurses once per level and can exhaust the stack, so every body is
// checked with this (iterative) walk before anything else touches it. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace kinmap::cloud {

inline constexpr int kMaxJsonDepth = 32;

inline bool nested_deeper_than(const nlohmann::json& value, int limit = kMaxJsonDepth) {
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        if (depth > limit) return true;
        for (const auto& child : *node) pending.emplace_back(&child, depth + 1);
    }
    return false;
}

}  // namespace kinmap::cloud
