// Settings from flags with the environment as fallback, and the refusals that must stop a start.
#include <gtest/gtest.h>

#include <map>

#include "config.hpp"

using namespace kinmap::cloud;

namespace {

// parse_config takes a plain function pointer, so the fake environment lives in a static map.
std::map<std::string, std::string>& fake_env() {
    // The map is static so that lookup, a plain function with no captures, can reach it.
    static std::map<std::string, std::string> values;
    return values;
}
std::optional<std::string> lookup(const char* name) {
    auto it = fake_env().find(name);
    if (it == fake_env().end()) return std::nullopt;
    // An absent name gives nullopt, like an unset variable.
    return it->second;
}

TEST(Config, DefaultsEnvironmentAndFlagsInThatOrder) {
    // Assigning replaces the whole map, so each stage sees only the variables listed for it.
    fake_env() = {{"HOME", "/home/u"}};
    auto defaults = parse_config({}, lookup);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->listen, "127.0.0.1");
    EXPECT_EQ(defaults->port, 54321);
    EXPECT_EQ(defaults->anon_key, "sb_publishable_kinmap_local_stand_in");
    EXPECT_EQ(defaults->data_path, "/home/u/.local/share/kinmap-cloud/cloud.db");
    EXPECT_FALSE(defaults->jwt_secret);
    EXPECT_FALSE(defaults->require_confirmation);

    // HOME is absent here, so the data path is built from XDG_DATA_HOME.
    fake_env() = {{"XDG_DATA_HOME", "/xdg"}, {"KINMAP_CLOUD_PORT", "6000"}, {"KINMAP_CLOUD_ANON_KEY", "sb_publishable_env"},
                  {"KINMAP_CLOUD_REQUIRE_CONFIRMATION", "1"}, {"KINMAP_CLOUD_LISTEN", "0.0.0.0"}};
    auto from_env = parse_config({}, lookup);
    ASSERT_TRUE(from_env);
    EXPECT_EQ(from_env->data_path, "/xdg/kinmap-cloud/cloud.db");
    EXPECT_EQ(from_env->port, 6000);
    EXPECT_EQ(from_env->anon_key, "sb_publishable_env");
    EXPECT_TRUE(from_env->require_confirmation);

    // The environment still holds the previous stage's values, so each flag checked here overrides
    // one: port 7000 beats 6000 and listen ::1 beats 0.0.0.0. The positional confirm command takes
    // the next word as its email.
    auto flags = parse_config({"--port", "7000", "--data", "/d/c.db", "--listen", "::1", "confirm", "a@b.c"}, lookup);
    ASSERT_TRUE(flags);
    EXPECT_EQ(flags->port, 7000);
    EXPECT_EQ(flags->data_path, "/d/c.db");
    EXPECT_EQ(flags->listen, "::1");
    EXPECT_EQ(flags->confirm_email, "a@b.c");
}

TEST(Config, RefusesWhatCannotWork) {
    fake_env() = {{"HOME", "/home/u"}};
    // Each case must fail with a message: a port out of range, one with trailing letters, a flag
    // missing its value, a too-short secret, an empty anon key, an unknown flag, and confirm with
    // no email.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--port", "12ab"}, {"--port"}, {"--jwt-secret", "short"}, {"--anon-key", ""},
             {"--bogus"}, {"confirm"}}) {
        auto config = parse_config(args, lookup);
        EXPECT_FALSE(config) << args.front();
        if (!config) EXPECT_FALSE(config.error().message.empty());
    }
    // A value from the environment is checked as strictly as a flag.
    fake_env()["KINMAP_CLOUD_PORT"] = "port";
    EXPECT_FALSE(parse_config({}, lookup));
}

}  // namespace
