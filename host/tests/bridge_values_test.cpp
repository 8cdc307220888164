// How parameters and columns cross between JSON and SQL, through the registry on a real file.
#include <gtest/gtest.h>

#include <string>

#include "bridge/database_registry.hpp"
#include "bridge/utf8.hpp"
#include "bridge_test_support.hpp"

namespace kinmap::host {
namespace {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Each test gets its own temporary folder and a registry with values.db loaded. The folder is
// declared first, so it exists before the registry that uses its path and is removed after that
// registry.
class BridgeValues : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before its body when the load fails.
    void SetUp() override { ASSERT_TRUE(m_registry.load(m_name).ok()); }

    // ASSERT inside a helper returns only from the helper, not from the calling test.
    void execute(const std::string& query, const Json& values = Json::array()) {
        auto done = m_registry.execute(m_name, query, values);
        ASSERT_TRUE(done.ok()) << done.error().message;
    }
    // Uses EXPECT because gtest's ASSERT only works in functions returning void. A failed select
    // answers a null value.
    OrderedJson select(const std::string& query, const Json& values = Json::array()) {
        auto rows = m_registry.select(m_name, query, values);
        EXPECT_TRUE(rows.ok()) << rows.error().message;
        return rows.ok() ? rows.value() : OrderedJson();
    }

    testing::TempDir m_dir;
    DatabaseRegistry m_registry{m_dir.path()};
    const std::string m_name = "sqlite:values.db";
};

struct ParameterCase {
    const char* column_type;  // declared type of the column written to
    Json parameter;
    OrderedJson read_back;
};

TEST_F(BridgeValues, ParametersBindByTheirJsonKind) {
    const ParameterCase cases[] = {
        {"INTEGER", 50, 50},                 // a whole REAL becomes INTEGER in an INTEGER column
        {"TEXT", 50, "50.0"},                // ...but is REAL text in a TEXT column
        {"", 50, 50.0},                      // no affinity: stays REAL
        {"INTEGER", 2.5, 2.5},
        {"TEXT", "héllo", "héllo"},
        {"INTEGER", "12", 12},               // text that looks like a number follows the affinity
        {"", nullptr, nullptr},
        {"", true, "true"},
        {"INTEGER", false, "false"},         // booleans are their JSON text, never 0/1
        {"", Json::array({1, "a", nullptr}), R"([1,"a",null])"},
        {"", Json{{"k", 1}}, R"({"k":1})"},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column_type) + " <- " + c.parameter.dump());
        // Each case writes to a fresh table t0, t1, and so on, so a column type and its single row
        // never mix with another case.
        const std::string table = "t" + std::to_string(row++);
        execute("CREATE TABLE " + table + " (v " + c.column_type + ")");
        execute("INSERT INTO " + table + " (v) VALUES (?)", Json::array({c.parameter}));
        const auto rows = select("SELECT v FROM " + table);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["v"], c.read_back);
        // Comparing the types as well separates 50 from 50.0, which JSON equality alone treats as
        // equal.
        EXPECT_EQ(rows[0]["v"].type(), c.read_back.type());
    }
}

struct ColumnCase {
    const char* expression;
    OrderedJson expected;
};

// Each expression is selected alone, showing how each SQLite storage class becomes JSON; blobs
// become arrays of byte values.
TEST_F(BridgeValues, ColumnsConvertByStorageClass) {
    const ColumnCase cases[] = {
        {"NULL", nullptr},
        {"42", 42},
        {"9223372036854775807", INT64_MAX},  // all 64 bits, no trip through double
        {"-1.5", -1.5},
        {"'纪念日'", "纪念日"},
        {"CAST(x'C328' AS TEXT)", nullptr},        // invalid UTF-8 text → null
        {"CAST(x'EDA080' AS TEXT)", nullptr},      // an encoded surrogate is invalid too
        {"x'00FF10'", OrderedJson::array({0, 255, 16})},
        {"x''", OrderedJson::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto rows = select(std::string("SELECT ") + c.expression + " AS v");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["v"], c.expected);
        EXPECT_EQ(rows[0]["v"].type(), c.expected.type());
    }
}

TEST_F(BridgeValues, BooleanParameterDoesNotMatchIntegerOne) {
    execute("CREATE TABLE flags (id TEXT, on_ INTEGER)");
    execute("INSERT INTO flags VALUES ('a', 1)");
    // true binds as the text true, which never equals the integer 1, so the first query finds no
    // row.
    EXPECT_EQ(select("SELECT id FROM flags WHERE on_ = ?", Json::array({true})).size(), 0u);
    EXPECT_EQ(select("SELECT id FROM flags WHERE on_ = ?", Json::array({1})).size(), 1u);
}

TEST_F(BridgeValues, CountIsAnIntegerAndRowsKeepColumnOrder) {
    execute("CREATE TABLE c (z INTEGER, a INTEGER, m INTEGER)");
    execute("INSERT INTO c VALUES (?, ?, ?), (?, ?, ?)", Json::array({1, 2, 3, 4, 5, 6}));
    const auto count = select("SELECT COUNT(*) as n FROM c");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_TRUE(count[0]["n"].is_number_integer());
    EXPECT_EQ(count[0]["n"], 2);

    const auto rows = select("SELECT * FROM c ORDER BY z");
    ASSERT_EQ(rows.size(), 2u);
    // Keys follow the select's column order z, a, m rather than sorted order, because rows are
    // ordered JSON.
    EXPECT_EQ(rows[1].dump(), R"({"z":4,"a":5,"m":6})");
}

TEST_F(BridgeValues, PlaceholdersBeyondTheValuesStayNull) {
    execute("CREATE TABLE p (a, b)");
    // One value for two placeholders. The second stays unbound, which SQLite reads as NULL.
    execute("INSERT INTO p VALUES (?, ?)", Json::array({"only"}));
    // No values at all, so both placeholders read as NULL.
    execute("INSERT INTO p VALUES (?, ?)");
    EXPECT_EQ(select("SELECT a, b FROM p").dump(), R"([{"a":"only","b":null},{"a":null,"b":null}])");
}

TEST_F(BridgeValues, NumberedPlaceholdersTakeValuesByPosition) {
    // ?2 takes the second value and ?1 the first, whatever order they appear in the text.
    EXPECT_EQ(select("SELECT ?2 AS second, ?1 AS first", Json::array({"x", "y"})).dump(),
              R"([{"second":"y","first":"x"}])");
}

struct Utf8Case {
    std::string bytes;
    bool valid;
};

TEST(Utf8, AcceptsWellFormedSequencesOnly) {
    const Utf8Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},                 // é
        {"\xF0\x9F\x98\x80", true},         // an emoji, four bytes
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF, the last code point
        {"\xC3", false},                    // truncated
        {"\xC0\xAF", false},                // overlong "/"
        {"\xE0\x80\xAF", false},            // overlong, three bytes
        {"\xED\xA0\x80", false},            // surrogate U+D800
        {"\xF4\x90\x80\x80", false},        // above U+10FFFF
        {"\xFF", false},
        {"a\x80z", false},                  // stray continuation byte
    };
    for (const auto& c : cases) {
        // PrintToString shows the bytes escaped, so a failing case is readable.
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
    }
}

}  // namespace
}  // namespace kinmap::host
