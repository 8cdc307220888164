// The permission set: which bridge commands a window may invoke. Window "main" may run the four
// database commands and the three credential-store commands; everything else is refused.
// Any thread (immutable data).
#pragma once

#include <span>
#include <string_view>

namespace kinmap::host {

inline constexpr std::string_view main_window_label = "main";

bool is_command_allowed(std::string_view window_label, std::string_view command) noexcept;
std::span<const std::string_view> main_window_commands() noexcept;

}  // namespace kinmap::host
