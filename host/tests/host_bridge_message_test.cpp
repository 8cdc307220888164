// Messages from the page's bridge object, through the real dispatcher on a temporary data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/bridge_message.hpp"
#include "dispatch/dispatcher.hpp"

namespace {

namespace fs = std::filesystem;
using kinmap::app::handle_bridge_message;

class BridgeMessage : public ::testing::Test {
protected:
    // The random number in the folder name keeps separate runs from sharing one data folder; the
    // dispatcher is given only that folder.
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("kinmap-bridge-message-" + std::to_string(std::random_device{}()));
        m_dispatcher = kinmap::host::Dispatcher::create(m_dir);
    }
    void TearDown() override {
        // Connections are closed before the folder is removed, so the database file is no longer
        // in use when it is deleted.
        m_dispatcher->close_all();
        fs::remove_all(m_dir);
    }
    // send hands the raw message text to the bridge handler and returns its JSON text reply or its
    // error.
    kinmap::Result<std::string> send(std::string_view message) { return handle_bridge_message(*m_dispatcher, message); }

    fs::path m_dir;
    std::unique_ptr<kinmap::host::Dispatcher> m_dispatcher;
};

// Envelope errors carry the malformed bridge message prefix and quote cmd in double quotes,
// whereas a refused command gets the dispatcher's message unchanged.
TEST_F(BridgeMessage, MalformedMessagesAreClearErrors) {
    const struct {
        const char* message;
        const char* error;
    } cases[] = {
        {"", "malformed bridge message: not a JSON object"},
        {"{\"cmd\":", "malformed bridge message: not a JSON object"},
        {"[\"plugin:sql|load\"]", "malformed bridge message: not a JSON object"},
        {"{\"args\":{}}", "malformed bridge message: \"cmd\" must be text"},
        {"{\"cmd\":7,\"args\":{}}", "malformed bridge message: \"cmd\" must be text"},
        {"{\"cmd\":\"plugin:shell|execute\",\"args\":{\"program\":\"sh\"}}",
         "command plugin:shell|execute is not allowed for window main"},
    };
    for (const auto& c : cases) {
        auto answer = send(c.message);
        ASSERT_FALSE(answer.ok()) << c.message;
        EXPECT_EQ(answer.error().message, c.error) << c.message;
    }
}

TEST_F(BridgeMessage, CommandsRunAndSelectRowsKeepColumnOrder) {
    auto loaded = send(R"({"cmd":"plugin:sql|load","args":{"db":"sqlite:kinmap.db"}})");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // The value comes back as JSON text, so the url string arrives with its quotes.
    EXPECT_EQ(loaded.value(), "\"sqlite:kinmap.db\"");
    EXPECT_TRUE(fs::exists(m_dir / "kinmap.db"));

    // The placeholder is bound to 人, and the reply lists zebra before apple as the query does, not
    // in key order.
    auto rows = send(R"({"cmd":"plugin:sql|select","args":{"db":"sqlite:kinmap.db","query":"SELECT ? AS zebra, 1 AS apple","values":["人"]}})");
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    EXPECT_EQ(rows.value(), R"([{"zebra":"人","apple":1}])");

    // Absent args count as an empty object: the command's own argument error reaches the page.
    auto missing = send(R"({"cmd":"plugin:sql|select"})");
    ASSERT_FALSE(missing.ok());
    EXPECT_FALSE(missing.error().message.empty());
}

}  // namespace
