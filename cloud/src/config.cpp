/*
 * Builds the run's Config in three layers: the struct's own defaults, then KINMAP_CLOUD_*
 * environment variables, then command-line flags, so a flag overrides the environment for the same
 * setting. The environment is read through the passed EnvLookup, so tests can hand in their own.
 * After the flags, an unset data path gets a default under the user's data directory. The JWT
 * secret and anon key are checked last, so a bad value is caught whichever layer set it.
 */
#include "config.hpp"

#include <cstdlib>

namespace kinmap::cloud {

namespace {

// Case-sensitive: only these four spellings are true, so "TRUE" or "2" turn confirmation off.
bool truthy(const std::string& value) { return value == "1" || value == "true" || value == "yes" || value == "on"; }

std::string default_data_path(EnvLookup env) {
    // A set but empty XDG_DATA_HOME counts as unset; without HOME the path starts from the working
    // directory.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty()) return *xdg + "/kinmap-cloud/cloud.db";
    const auto home = env("HOME");
    return (home ? *home : std::string(".")) + "/.local/share/kinmap-cloud/cloud.db";
}

Result<unsigned short> parse_port(const std::string& text) {
    // The length test runs before std::stoi, so no digit string can overflow int: at most 99999
    // gets through to the range check below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return make_error("invalid port \"" + text + "\": expected a number from 0 to 65535");
    }
    const int value = std::stoi(text);
    // 0 asks the system for a free port (tests); the chosen one is printed at start.
    if (value > 65535) return make_error("invalid port \"" + text + "\": expected a number from 0 to 65535");
    return static_cast<unsigned short>(value);
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

const char* usage_text() {
    return "usage: kinmap-cloud [--listen ADDR] [--port N] [--data FILE] [--jwt-secret S] [--anon-key K]\n"
           "                    [--require-confirmation]\n"
           "       kinmap-cloud [--data FILE] confirm EMAIL\n"
           "Each flag may also come from KINMAP_CLOUD_LISTEN, _PORT, _DATA, _JWT_SECRET, _ANON_KEY,\n"
           "_REQUIRE_CONFIRMATION.\n";
}

Result<Config> parse_config(const std::vector<std::string>& args, EnvLookup env) {
    Config config;
    // Empty environment values are ignored and keep the default, for every variable except
    // KINMAP_CLOUD_REQUIRE_CONFIRMATION.
    if (auto v = env("KINMAP_CLOUD_LISTEN"); v && !v->empty()) config.listen = *v;
    if (auto v = env("KINMAP_CLOUD_PORT"); v && !v->empty()) {
        auto port = parse_port(*v);
        if (!port) return Error{"KINMAP_CLOUD_PORT: " + port.error().message};
        config.port = port.value();
    }
    if (auto v = env("KINMAP_CLOUD_DATA"); v && !v->empty()) config.data_path = *v;
    if (auto v = env("KINMAP_CLOUD_JWT_SECRET"); v && !v->empty()) config.jwt_secret = *v;
    if (auto v = env("KINMAP_CLOUD_ANON_KEY"); v && !v->empty()) config.anon_key = *v;
    // An empty value here is not skipped: truthy("") is false, so it turns confirmation off.
    if (auto v = env("KINMAP_CLOUD_REQUIRE_CONFIRMATION"); v) config.require_confirmation = truthy(*v);

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances the shared loop index past the value, so the loop never treats a flag's value
        // as an argument of its own; a flag in last position fails.
        auto take_value = [&](const char* flag) -> Result<std::string> {
            if (i + 1 >= args.size()) return make_error(std::string(flag) + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            config.show_help = true;
        } else if (arg == "--listen") {
            auto v = take_value("--listen");
            if (!v) return v.error();
            config.listen = v.value();
        } else if (arg == "--port") {
            auto v = take_value("--port");
            if (!v) return v.error();
            auto port = parse_port(v.value());
            if (!port) return port.error();
            config.port = port.value();
        } else if (arg == "--data") {
            auto v = take_value("--data");
            if (!v) return v.error();
            config.data_path = v.value();
        } else if (arg == "--jwt-secret") {
            auto v = take_value("--jwt-secret");
            if (!v) return v.error();
            config.jwt_secret = v.value();
        } else if (arg == "--anon-key") {
            auto v = take_value("--anon-key");
            if (!v) return v.error();
            config.anon_key = v.value();
        } else if (arg == "--require-confirmation") {
            config.require_confirmation = true;
        } else if (arg == "confirm") {
            auto v = take_value("confirm");
            // Replaces the generic message, since confirm is a command word rather than a flag.
            if (!v) return Error{"confirm needs an e-mail address"};
            config.confirm_email = v.value();
        } else {
            return make_error("unknown argument \"" + arg + "\"");
        }
    }
    if (config.data_path.empty()) config.data_path = default_data_path(env);
    // A secret shorter than 32 characters is refused whichever layer gave it; an absent one
    // passes.
    if (config.jwt_secret && config.jwt_secret->size() < 32) {
        return make_error("the JWT secret must be at least 32 characters long");
    }
    if (config.anon_key.empty()) return make_error("the anon key must not be empty");
    return config;
}

}  // namespace kinmap::cloud
