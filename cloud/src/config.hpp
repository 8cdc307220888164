// Settings of one server run, from flags with the environment as fallback.
// Any thread (a plain value).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kinmap/result.hpp"

namespace kinmap::cloud {

inline constexpr const char* kDefaultAnonKey = "sb_publishable_kinmap_local_stand_in";

struct Config {
    std::string listen = "127.0.0.1";
    unsigned short port = 54321;
    std::string data_path;                  // resolved to the default when not given
    std::optional<std::string> jwt_secret;  // generated and kept with the data when absent
    std::string anon_key = kDefaultAnonKey;
    bool require_confirmation = false;
    std::optional<std::string> confirm_email;  // the `confirm EMAIL` command
    bool show_help = false;
};

// `getenv` is passed in so tests can give their own environment.
using EnvLookup = std::optional<std::string> (*)(const char* name);
std::optional<std::string> process_env(const char* name);

Result<Config> parse_config(const std::vector<std::string>& args, EnvLookup env = process_env);

const char* usage_text();

}  // namespace kinmap::cloud
