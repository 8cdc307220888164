// Where the host data directory is: $XDG_CONFIG_HOME/<identifier>, else ~/.config/<identifier>.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "bridge/data_directory.hpp"
#include "identity.hpp"

namespace kinmap::host {
namespace {

// One environment setup. nullopt unsets the variable; otherwise the variable is set to the text,
// which may be empty.
struct DirectoryCase {
    std::optional<std::string> xdg_config_home;
    std::optional<std::string> home;
    std::string expected;
};

void set_or_unset(const char* name, const std::optional<std::string>& value) {
    if (value) {
        // The last argument 1 overwrites any value left by an earlier case or by the test runner.
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

TEST(BridgeDataDirectory, FollowsXdgConfigHomeThenHome) {
    const std::string id = application_identifier;
    const DirectoryCase cases[] = {
        {"/tmp/cfg", "/home/ann", "/tmp/cfg/" + id},
        {std::nullopt, "/home/ann", "/home/ann/.config/" + id},
        {"", "/home/ann", "/home/ann/.config/" + id},               // empty counts as unset
        {"relative/cfg", "/home/ann", "/home/ann/.config/" + id},  // relative values are ignored
    };
    // Both variables are set anew each round, so no case depends on the one before. The process
    // environment stays changed after the test.
    for (const auto& c : cases) {
        set_or_unset("XDG_CONFIG_HOME", c.xdg_config_home);
        set_or_unset("HOME", c.home);
        const auto found = find_data_directory();
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->string(), c.expected) << c.xdg_config_home.value_or("<unset>");
    }
}

TEST(BridgeDataDirectory, WithoutHomeThePasswordDatabaseDecides) {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    const auto found = find_data_directory();
    const passwd* entry = getpwuid(getuid());
    // The expectation depends on the machine. With no usable absolute home in the password
    // database there is no directory; otherwise it is <pw_dir>/.config/<identifier>.
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') {
        EXPECT_FALSE(found.has_value());  // nowhere to put it: load will say "No App config path was found!"
        return;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->parent_path().parent_path(), entry->pw_dir);
    EXPECT_EQ(found->filename(), application_identifier);
    EXPECT_EQ(found->parent_path().filename(), ".config");
}

}  // namespace
}  // namespace kinmap::host
