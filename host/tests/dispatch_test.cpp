// The dispatcher as the page meets it: the permission set of window "main", argument checks,
// result shapes, and the stdio bridge's line protocol on top of it.
#include <gtest/gtest.h>

#include <string>

#include "dispatch/command_args.hpp"
#include "dispatch/dispatcher.hpp"
#include "keyring/credential_store.hpp"
#include "stdio/line_protocol.hpp"
#include "bridge_test_support.hpp"

namespace kinmap::host {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Each test gets its own temporary home, and the dispatcher's data directory lies at config/app
// below it; nothing creates that directory until a load succeeds, which the refusal test relies
// on.
class DispatchTest : public ::testing::Test {
protected:
    fs::path data_directory() const { return m_home.path() / "config" / "app"; }

    // m_home must stay declared above m_dispatcher: members are initialized in declaration order,
    // and the dispatcher's initializer calls data_directory(), which reads m_home.
    testing::TempDir m_home;
    // The credential store is never reached by these tests; a short timeout keeps a mistake cheap.
    std::unique_ptr<Dispatcher> m_dispatcher =
        Dispatcher::create(data_directory(), create_secret_service_store(std::chrono::milliseconds(2000)));
};

// The list probes exact, case-sensitive matching: a longer name, an empty command part, a missing
// plugin prefix, an empty string, commands of other plugins, and the right name in capitals are
// all refused.
TEST_F(DispatchTest, CommandsOutsideThePermissionSetAreRefusedAndChangeNothing) {
    const char* refused[] = {"plugin:fs|read_file", "plugin:sql|loadx", "plugin:sql|", "sql|load", "",
                             "plugin:keyring|list", "plugin:window|close", "PLUGIN:SQL|LOAD"};
    for (const char* command : refused) {
        auto answer = m_dispatcher->dispatch(command, Json{{"db", "sqlite:kinmap.db"}});
        ASSERT_FALSE(answer.ok()) << command;
        // The command is echoed verbatim, so the empty string gives "command  is not allowed for
        // window main" with two spaces.
        EXPECT_EQ(answer.error().message, std::string("command ") + command + " is not allowed for window main");
    }
    // Refusal happens before any work, so the data directory still does not exist afterwards.
    EXPECT_FALSE(fs::exists(data_directory()));
}

// error holds a fragment expected somewhere in the message, so a case may name only the part it
// cares about.
struct BadInput {
    const char* command;
    Json args;
    const char* error;
};

TEST_F(DispatchTest, BadArgumentsAnswerClearErrors) {
    // Loading first means every case below meets an open connection, so each failure comes from
    // argument checking and not from a missing database.
    ASSERT_TRUE(m_dispatcher->dispatch("plugin:sql|load", {{"db", "sqlite:kinmap.db"}}).ok());
    const std::string db = "sqlite:kinmap.db";
    // One byte over max_query_bytes; the expected message shows that limit as 1048576 bytes.
    const std::string oversized(max_query_bytes + 1, ' ');
    // Errors about the whole argument value read "invalid args for command X: ...", and errors
    // about one field add its name in backticks; the NUL case builds its query with an explicit
    // length so the embedded NUL stays in the string instead of ending it.
    const BadInput cases[] = {
        {"plugin:sql|load", Json::array({"sqlite:kinmap.db"}), "invalid args for command plugin:sql|load: expected a JSON object, got an array"},
        {"plugin:sql|load", "sqlite:kinmap.db", "expected a JSON object, got text"},
        {"plugin:sql|load", Json::object(), "invalid args `db` for command plugin:sql|load: missing required text"},
        {"plugin:sql|load", {{"db", 7}}, "invalid args `db` for command plugin:sql|load: expected text, got a number"},
        {"plugin:sql|load", {{"db", nullptr}}, "expected text, got null"},
        {"plugin:sql|execute", {{"db", db}, {"values", Json::array()}}, "invalid args `query` for command plugin:sql|execute: missing required text"},
        {"plugin:sql|execute", {{"db", db}, {"query", 1}, {"values", Json::array()}}, "`query` for command plugin:sql|execute: expected text, got a number"},
        {"plugin:sql|execute", {{"db", db}, {"query", "SELECT 1"}}, "invalid args `values` for command plugin:sql|execute: missing required array"},
        {"plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}, {"values", {{"a", 1}}}}, "`values` for command plugin:sql|select: expected an array, got an object"},
        {"plugin:sql|select", {{"db", db}, {"query", "SELECT 1"}, {"values", "1"}}, "expected an array, got text"},
        {"plugin:sql|select", {{"db", Json::array({db})}, {"query", "SELECT 1"}, {"values", Json::array()}}, "`db` for command plugin:sql|select: expected text, got an array"},
        {"plugin:sql|select", {{"db", db}, {"query", oversized}, {"values", Json::array()}}, "more than the limit of 1048576 bytes"},
        {"plugin:sql|select", {{"db", db}, {"query", std::string("SELECT 1;\0DROP TABLE x", 21)}, {"values", Json::array()}}, "must not contain a NUL character"},
        {"plugin:sql|close", {{"db", false}}, "`db` for command plugin:sql|close: expected text, got a boolean"},
        {"plugin:keyring|get", Json::object(), "invalid args `account` for command plugin:keyring|get: missing required text"},
        {"plugin:keyring|set", {{"account", "a"}}, "invalid args `secret` for command plugin:keyring|set: missing required text"},
        {"plugin:keyring|set", {{"account", "a"}, {"secret", 5}}, "`secret` for command plugin:keyring|set: expected text, got a number"},
        {"plugin:keyring|delete", {{"account", Json::object()}}, "expected text, got an object"},
    };
    for (const auto& c : cases) {
        // The dump is cut to 80 characters so the megabyte-long query does not flood the trace.
        SCOPED_TRACE(std::string(c.command) + " " + c.args.dump().substr(0, 80));
        auto answer = m_dispatcher->dispatch(c.command, c.args);
        ASSERT_FALSE(answer.ok());
        EXPECT_NE(answer.error().message.find(c.error), std::string::npos) << answer.error().message;
    }
    // The database is untouched by all of that.
    auto still = m_dispatcher->dispatch("plugin:sql|select", {{"db", db}, {"query", "SELECT 1 AS one"}, {"values", Json::array()}});
    // A select on the same connection still answers, so none of the rejected calls closed or
    // altered it.
    ASSERT_TRUE(still.ok());
    EXPECT_EQ(still.value(), Json::parse(R"([{"one":1}])"));
}

TEST_F(DispatchTest, ResultsHaveTheShapesThePageExpects) {
    auto loaded = m_dispatcher->dispatch("plugin:sql|load", {{"db", "sqlite:kinmap.db"}});
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value(), "sqlite:kinmap.db");
    // The sqlite: url names a file directly inside the data directory.
    EXPECT_TRUE(fs::is_regular_file(data_directory() / "kinmap.db"));

    auto created = m_dispatcher->dispatch(
        "plugin:sql|execute", {{"db", "sqlite:kinmap.db"}, {"query", "CREATE TABLE t (b TEXT, a INTEGER)"}, {"values", Json::array()}});
    ASSERT_TRUE(created.ok());
    auto inserted = m_dispatcher->dispatch(
        "plugin:sql|execute", {{"db", "sqlite:kinmap.db"}, {"query", "INSERT INTO t VALUES (?, ?)"}, {"values", {"x", 3}}});
    ASSERT_TRUE(inserted.ok());
    // execute answers with a two-element array, here [1,1] after one insert into an empty table.
    EXPECT_EQ(inserted.value().dump(), "[1,1]");

    // Text in and out keeps the columns in result order.
    auto text = m_dispatcher->dispatch_text("plugin:sql|select", R"({"db":"sqlite:kinmap.db","query":"SELECT b, a FROM t","values":[]})");
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(text.value(), R"([{"b":"x","a":3}])");
    auto malformed = m_dispatcher->dispatch_text("plugin:sql|select", R"({"db":)");
    ASSERT_FALSE(malformed.ok());
    // Text that does not parse is reported as an argument error naming the command.
    EXPECT_EQ(malformed.error().message, "invalid args for command plugin:sql|select: the arguments are not valid JSON");

    // Close is given no db and still answers true; afterwards a select on the url fails with a
    // message containing closed, so the connection loaded above is gone.
    auto closed = m_dispatcher->dispatch("plugin:sql|close", Json::object());
    ASSERT_TRUE(closed.ok());
    EXPECT_EQ(closed.value(), true);
    auto after = m_dispatcher->dispatch("plugin:sql|select", {{"db", "sqlite:kinmap.db"}, {"query", "SELECT 1"}, {"values", Json::array()}});
    ASSERT_FALSE(after.ok());
    EXPECT_NE(after.error().message.find("closed"), std::string::npos);
}

// Without a data directory the dispatcher is still created, and the failure appears only when a
// load is attempted.
TEST(DispatchDataDirectory, NoDirectoryMeansEveryLoadFails) {
    auto dispatcher = Dispatcher::create(std::nullopt, create_secret_service_store(std::chrono::milliseconds(2000)));
    auto answer = dispatcher->dispatch("plugin:sql|load", {{"db", "sqlite:kinmap.db"}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().message, "No App config path was found!");
}

struct LineCase {
    std::string request;
    std::string reply;
};

// answer_request_line turns one request line into one reply line: success as ok true with a value,
// failure as ok false with an error; problems with the envelope itself get the malformed request
// prefix, while command and argument errors pass through unchanged.
TEST_F(DispatchTest, StdioLinesAnswerOneReplyEach) {
    const LineCase cases[] = {
        {R"({"cmd":"plugin:sql|load","args":{"db":"sqlite:kinmap.db"}})", R"({"ok":true,"value":"sqlite:kinmap.db"})"},
        {R"({"cmd":"plugin:sql|select","args":{"db":"sqlite:kinmap.db","query":"SELECT 2 AS z, 'é' AS a","values":[]}})",
         R"({"ok":true,"value":[{"z":2,"a":"é"}]})"},
        {R"({"cmd":"plugin:sql|close"})", R"({"ok":true,"value":true})"},  // args may be left out
        {R"({"cmd":"plugin:shell|open","args":{}})", R"({"ok":false,"error":"command plugin:shell|open is not allowed for window main"})"},
        {R"({"cmd":"plugin:sql|load","args":{"db":"x"}})", R"({"ok":false,"error":"invalid connection url: x"})"},
        {"not json", R"({"ok":false,"error":"malformed request: the line is not valid JSON"})"},
        {"", R"({"ok":false,"error":"malformed request: the line is not valid JSON"})"},
        {"[1,2]", R"({"ok":false,"error":"malformed request: expected a JSON object"})"},
        {R"({"args":{}})", R"({"ok":false,"error":"malformed request: `cmd` must be text"})"},
        {R"({"cmd":"plugin:sql|load","args":[]})",
         R"({"ok":false,"error":"invalid args for command plugin:sql|load: expected a JSON object, got an array"})"},
    };
    for (const auto& c : cases) {
        // Replies are compared as exact text, so key order, spacing and the unescaped é in the
        // select case all matter.
        EXPECT_EQ(answer_request_line(*m_dispatcher, c.request), c.reply) << c.request;
    }
}

}  // namespace
}  // namespace kinmap::host
