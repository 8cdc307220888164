// Where the host keeps its databases: $XDG_CONFIG_HOME/<application identifier>, else
// ~/.config/<application identifier>. The window and the stdio bridge resolve it the same way.
// Any thread (reads the environment and the password database only).
#pragma once

#include <filesystem>
#include <optional>

#include "kinmap/result.hpp"

namespace kinmap::host {

// The data directory of this user, or nothing when neither a configuration folder nor a home
// folder can be found. Relative values of XDG_CONFIG_HOME and HOME are ignored, as the XDG rules
// ask, so the directory is always absolute.
std::optional<std::filesystem::path> find_data_directory();

// Creates the directory with any missing parents. Errors: "No App config path was found!" when
// there is no directory, "Couldn't create app config dir" when it cannot be created.
Result<std::filesystem::path> ensure_data_directory(const std::optional<std::filesystem::path>& directory);

}  // namespace kinmap::host
