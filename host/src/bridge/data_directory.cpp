/*
 * Finds the per-user folder for the host's databases, from the environment or else the password
 * database, and creates it when asked; find_data_directory only computes the path, and
 * ensure_data_directory must run before a file is opened inside it.
 */
#include "bridge/data_directory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "identity.hpp"

namespace kinmap::host {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    // Unset, empty and relative values all count as absent, so the caller falls through to the
    // next source.
    if (!value || !*value) return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// HOME first; the password database when HOME is unset, as a login shell would.
std::optional<std::filesystem::path> home_directory() {
    if (auto home = absolute_from_env("HOME")) return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system sets no bound, and 16384 bytes is then used for the
    // entry's strings.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // A nonzero result is a lookup error; a zero result with found still null means this uid has
    // no entry.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::filesystem::path> find_data_directory() {
    if (auto config = absolute_from_env("XDG_CONFIG_HOME")) return *config / application_identifier;
    if (auto home = home_directory()) return *home / ".config" / application_identifier;
    return std::nullopt;
}

Result<std::filesystem::path> ensure_data_directory(const std::optional<std::filesystem::path>& directory) {
    if (!directory) return make_error("No App config path was found!");
    std::error_code ec;
    std::filesystem::create_directories(*directory, ec);
    // create_directories reports no error when the folder exists, but a file in its place is one.
    if (ec || !std::filesystem::is_directory(*directory, ec)) return make_error("Couldn't create app config dir");
    return *directory;
}

}  // namespace kinmap::host
