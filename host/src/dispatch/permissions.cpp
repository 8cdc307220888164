/*
 * Holds the fixed list of seven commands that window "main" may run. is_command_allowed refuses
 * any other window label outright, then searches the list for an exact string match.
 */
#include "dispatch/permissions.hpp"

#include <algorithm>
#include <array>

namespace kinmap::host {
namespace {

constexpr std::array<std::string_view, 7> main_commands = {
    "plugin:sql|load",     "plugin:sql|execute", "plugin:sql|select",     "plugin:sql|close",
    "plugin:keyring|get", "plugin:keyring|set", "plugin:keyring|delete",
};

}  // namespace

std::span<const std::string_view> main_window_commands() noexcept { return main_commands; }

bool is_command_allowed(std::string_view window_label, std::string_view command) noexcept {
    if (window_label != main_window_label) return false;
    return std::find(main_commands.begin(), main_commands.end(), command) != main_commands.end();
}

}  // namespace kinmap::host
