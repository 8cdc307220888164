// The keyring commands over the Secret Service. Without a store they fail with a clear error and
// the database commands go on working; against a real gnome-keyring (keyring_live.sh runs these
// inside a private D-Bus session) secrets round-trip; a store that never answers is given up on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "dispatch/dispatcher.hpp"
#include "keyring/credential_store.hpp"
#include "bridge_test_support.hpp"

namespace kinmap::host {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string unavailable_prefix = "credential store unavailable: ";

TEST(KeyringNoService, EveryCommandFailsClearlyAndDatabasesKeepWorking) {
    // A bus address where nothing listens: GDBus fails to connect at once.
    testing::TempDir home;
    const std::string address = "unix:path=" + (home.path() / "no-bus").string();
    ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1), 0);

    auto dispatcher = Dispatcher::create(home.path() / "data", create_secret_service_store(10s));
    const std::pair<const char*, Json> calls[] = {
        {"plugin:keyring|get", {{"account", "kinmap_e2ee_pass_u1"}}},
        {"plugin:keyring|set", {{"account", "kinmap_e2ee_pass_u1"}, {"secret", "pass"}}},
        {"plugin:keyring|delete", {{"account", "kinmap_e2ee_pass_u1"}}},
    };
    for (const auto& [command, args] : calls) {
        auto answer = dispatcher->dispatch(command, args);
        ASSERT_FALSE(answer.ok()) << command;
        EXPECT_EQ(answer.error().message.rfind(unavailable_prefix, 0), 0u) << answer.error().message;
        EXPECT_GT(answer.error().message.size(), unavailable_prefix.size());
    }
    EXPECT_TRUE(dispatcher->dispatch("plugin:sql|load", {{"db", "sqlite:kinmap.db"}}).ok());
}

// Runs only inside keyring_live.sh, which starts a private bus and gnome-keyring-daemon.
class RealKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("KINMAP_KEYRING_LIVE")) GTEST_SKIP() << "needs the private session of keyring_live.sh";
    }
};

TEST_F(RealKeyring, SecretsRoundTripPerAccount) {
    testing::TempDir home;
    auto dispatcher = Dispatcher::create(home.path(), create_secret_service_store(20s));
    auto run = [&](const char* command, const Json& args) {
        auto answer = dispatcher->dispatch(command, args);
        EXPECT_TRUE(answer.ok()) << command << ": " << answer.error().message;
        return answer.ok() ? answer.value() : Json("<failed>");
    };
    EXPECT_EQ(run("plugin:keyring|get", {{"account", "kinmap_e2ee_pass_u1"}}), nullptr);
    EXPECT_EQ(run("plugin:keyring|set", {{"account", "kinmap_e2ee_pass_u1"}, {"secret", "first"}}), true);
    EXPECT_EQ(run("plugin:keyring|set", {{"account", "kinmap_e2ee_pass_u1"}, {"secret", "密码 with spaces ✓"}}), true);
    EXPECT_EQ(run("plugin:keyring|set", {{"account", "kinmap_e2ee_pass_u2"}, {"secret", "other"}}), true);
    EXPECT_EQ(run("plugin:keyring|get", {{"account", "kinmap_e2ee_pass_u1"}}), "密码 with spaces ✓");
    EXPECT_EQ(run("plugin:keyring|delete", {{"account", "kinmap_e2ee_pass_u1"}}), true);
    EXPECT_EQ(run("plugin:keyring|get", {{"account", "kinmap_e2ee_pass_u1"}}), nullptr);
    EXPECT_EQ(run("plugin:keyring|delete", {{"account", "kinmap_e2ee_pass_u1"}}), true);  // nothing left: still true
    EXPECT_EQ(run("plugin:keyring|get", {{"account", "kinmap_e2ee_pass_u2"}}), "other");
}

// Runs only inside keyring_live.sh silent, where a service owns the name and never answers.
TEST(KeyringSilentService, GivesUpAfterTheTimeout) {
    if (!std::getenv("KINMAP_KEYRING_SILENT")) GTEST_SKIP() << "needs the silent service of keyring_live.sh";
    auto store = create_secret_service_store(1500ms);
    auto answer = store->get("kinmap_e2ee_pass_u1");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, "credential store unavailable: no answer within 1500 ms");
}

}  // namespace
}  // namespace kinmap::host
