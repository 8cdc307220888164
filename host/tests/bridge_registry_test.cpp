// The registry of open databases: names, the data directory, load/close semantics, errors, and
// statements from several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/database_registry.hpp"
#include "bridge_test_support.hpp"
#include "identity.hpp"

namespace kinmap::host {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// An empty array of bound values, for statements without placeholders.
const Json no_values = Json::array();

TEST(BridgeRegistry, FirstLoadCreatesTheDataDirectoryAndAnEmptyDatabase) {
    testing::TempDir home;
    // Three folder levels that do not exist yet; load must create them all.
    const auto directory = home.path() / "deep" / "config" / application_identifier;
    DatabaseRegistry registry(directory);
    auto loaded = registry.load("sqlite:kinmap.db");
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    // load answers the name as given, and the relative file name lands inside the data directory.
    EXPECT_EQ(loaded.value(), "sqlite:kinmap.db");
    EXPECT_TRUE(fs::is_regular_file(directory / "kinmap.db"));
    // A new database has no tables, so sqlite_master yields zero rows.
    auto tables = registry.select("sqlite:kinmap.db", "SELECT name FROM sqlite_master", no_values);
    ASSERT_TRUE(tables.ok());
    EXPECT_TRUE(tables.value().empty());
}

TEST(BridgeRegistry, AbsolutePathsAreUsedUnchanged) {
    testing::TempDir data, elsewhere;
    DatabaseRegistry registry(data.path());
    // A name whose path part is absolute is opened at that path, not under the data directory.
    const std::string name = "sqlite:" + (elsewhere.path() / "abs.db").string();
    ASSERT_TRUE(registry.load(name).ok());
    EXPECT_TRUE(fs::exists(elsewhere.path() / "abs.db"));
    EXPECT_FALSE(fs::exists(data.path() / "abs.db"));
}

TEST(BridgeRegistry, InvalidConnectionUrlsCreateNothing) {
    // Only the exact lowercase prefix sqlite: is accepted. The last name holds an embedded NUL and
    // is built with an explicit length, so bytes after the NUL stay in the string.
    const std::string names[] = {"kinmap.db", "postgres:kinmap.db", "", "sqlite", "SQLITE:kinmap.db",
                                 "sqlitex:kinmap.db", std::string("sqlite:kin\0map.db", 16)};
    testing::TempDir home;
    const auto directory = home.path() / "data";
    DatabaseRegistry registry(directory);
    for (const auto& name : names) {
        auto loaded = registry.load(name);
        ASSERT_FALSE(loaded.ok()) << name;
        EXPECT_EQ(loaded.error().message, "invalid connection url: " + name);
    }
    // A refused name must not create the data directory.
    EXPECT_FALSE(fs::exists(directory));
}

TEST(BridgeRegistry, DataDirectoryFailures) {
    // A registry without a data directory refuses every load with this message.
    DatabaseRegistry nowhere(std::nullopt);
    auto loaded = nowhere.load("sqlite:kinmap.db");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "No App config path was found!");

    testing::TempDir home;
    // A regular file in the way makes creating the directory beneath it fail.
    std::ofstream(home.path() / "blocker") << "a file where a folder should be";
    DatabaseRegistry blocked(home.path() / "blocker" / application_identifier);
    loaded = blocked.load("sqlite:kinmap.db");
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.error().message, "Couldn't create app config dir");
}

TEST(BridgeRegistry, UnopenableFilesFailWithTheDatabaseErrorAndRegisterNothing) {
    testing::TempDir data;
    std::ofstream(data.path() / "notes.txt") << "this is plain text, long enough to fill a database header......";
    struct Case {
        std::string name;
        std::string error;
    };
    // Messages carry SQLite's result code and text: one case is a file that is not a database, the
    // other a file in a folder that does not exist.
    const Case cases[] = {
        {"sqlite:notes.txt", "error returned from database: (code: 26) file is not a database"},
        {"sqlite:missing/folder/kinmap.db", "error returned from database: (code: 14) unable to open database file"},
    };
    DatabaseRegistry registry(data.path());
    for (const auto& c : cases) {
        auto loaded = registry.load(c.name);
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error().message, c.error);
        // A failed load leaves no entry behind, so the name reads as not loaded rather than
        // closed.
        auto after = registry.execute(c.name, "SELECT 1", no_values);
        ASSERT_FALSE(after.ok());
        EXPECT_EQ(after.error().message, "database " + c.name + " not loaded");
    }
    // load must not create the missing parent folders of a database file.
    EXPECT_FALSE(fs::exists(data.path() / "missing"));
}

TEST(BridgeRegistry, StatementErrorsCarryTheExtendedCodeAndEarlierCallsStayCommitted) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    const std::string db = "sqlite:kinmap.db";
    ASSERT_TRUE(registry.load(db).ok());
    ASSERT_TRUE(registry.execute(db, "CREATE TABLE u (id TEXT PRIMARY KEY)", no_values).ok());
    ASSERT_TRUE(registry.execute(db, "INSERT INTO u VALUES ('a')", no_values).ok());

    // The error reports the extended code, 1555, rather than the primary constraint code, 19.
    auto duplicate = registry.execute(db, "INSERT INTO u VALUES ('a')", no_values);
    ASSERT_FALSE(duplicate.ok());
    EXPECT_EQ(duplicate.error().message,
              "error returned from database: (code: 1555) UNIQUE constraint failed: u.id");  // SQLITE_CONSTRAINT_PRIMARYKEY
    auto missing = registry.select(db, "SELECT * FROM nope", no_values);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "error returned from database: (code: 1) no such table: nope");

    // The failed insert leaves exactly the one row from the earlier committed call.
    auto count = registry.select(db, "SELECT COUNT(*) AS n FROM u", no_values);
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(count.value()[0]["n"], 1);
}

TEST(BridgeRegistry, NeverLoadedNamesAreRefused) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    ASSERT_TRUE(registry.load("sqlite:kinmap.db").ok());
    EXPECT_EQ(registry.execute("sqlite:other.db", "SELECT 1", no_values).error().message, "database sqlite:other.db not loaded");
    // A name without the sqlite: prefix is looked up as given and reported as not loaded, not as
    // an invalid url.
    EXPECT_EQ(registry.select("kinmap.db", "SELECT 1", no_values).error().message, "database kinmap.db not loaded");
    EXPECT_EQ(registry.close("sqlite:other.db").error().message, "database sqlite:other.db not loaded");
}

TEST(BridgeRegistry, CloseKeepsEntriesUntilLoadedAgain) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    const std::string a = "sqlite:a.db", b = "sqlite:b.db";
    ASSERT_TRUE(registry.load(a).ok());
    ASSERT_TRUE(registry.load(b).ok());
    ASSERT_TRUE(registry.execute(a, "CREATE TABLE t (v)", no_values).ok());

    // Closing one name leaves the other open.
    ASSERT_TRUE(registry.close(b).ok());
    EXPECT_TRUE(registry.select(a, "SELECT 1", no_values).ok());
    auto closed = registry.select(b, "SELECT 1", no_values);
    ASSERT_FALSE(closed.ok());
    EXPECT_NE(closed.error().message.find("closed"), std::string::npos) << closed.error().message;

    // Close without a name closes all; every statement then gets the closed message, and closing
    // again still succeeds because the entries stay registered.
    ASSERT_TRUE(registry.close(std::nullopt).ok());
    for (const auto& name : {a, b}) {
        auto refused = registry.execute(name, "INSERT INTO t VALUES (1)", no_values);
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message, "attempted to acquire a connection on a closed pool");
    }
    EXPECT_TRUE(registry.close(a).ok());

    // Loading the same name again (twice) answers the name and replaces the closed pool.
    EXPECT_EQ(registry.load(a).value(), a);
    EXPECT_EQ(registry.load(a).value(), a);
    auto reopened = registry.execute(a, "INSERT INTO t VALUES (1)", no_values);
    ASSERT_TRUE(reopened.ok()) << reopened.error().message;
    // The table created before the close is still in the file and takes the row.
    EXPECT_EQ(reopened.value().rows_affected, 1);
}

TEST(BridgeRegistry, ExecuteAnswersRowsAffectedAndLastInsertId) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    const std::string db = "sqlite:kinmap.db";
    ASSERT_TRUE(registry.load(db).ok());
    // A text of several statements runs them all (the local store creates its schema this way).
    auto schema = registry.execute(db, "CREATE TABLE t (id INTEGER PRIMARY KEY, v); CREATE TABLE u (w);", no_values);
    ASSERT_TRUE(schema.ok()) << schema.error().message;
    // Three rows in one statement. last_insert_id is the rowid of the last row, here 3 in a fresh
    // table.
    auto inserted = registry.execute(db, "INSERT INTO t (v) VALUES (?), (?), (?)", Json::array({1, 2, 3}));
    ASSERT_TRUE(inserted.ok());
    EXPECT_EQ(inserted.value().rows_affected, 3);
    EXPECT_EQ(inserted.value().last_insert_id, 3);
    // A statement that changes nothing reports 0, not the count of the statement before it.
    auto created = registry.execute(db, "CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, v)", no_values);
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(created.value().rows_affected, 0);
    auto updated = registry.execute(db, "UPDATE t SET v = ? WHERE id >= ?", Json::array({9, 2}));
    ASSERT_TRUE(updated.ok());
    // Ids 2 and 3 match id >= 2, so two rows change.
    EXPECT_EQ(updated.value().rows_affected, 2);
    // Shows that the second statement of the schema text ran too.
    EXPECT_TRUE(registry.select(db, "SELECT * FROM u", no_values).ok());
}

TEST(BridgeRegistry, NoTransactionOutlivesItsCall) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    const std::string db = "sqlite:kinmap.db";
    ASSERT_TRUE(registry.load(db).ok());
    ASSERT_TRUE(registry.execute(db, "CREATE TABLE t (v)", no_values).ok());
    // BEGIN opens a transaction that must not stay open past this call; if it did, the next insert
    // would be invisible to other connections.
    ASSERT_TRUE(registry.execute(db, "BEGIN", no_values).ok());
    ASSERT_TRUE(registry.execute(db, "INSERT INTO t VALUES (1)", no_values).ok());

    // A second registry reads the file through its own connection: the insert must be committed.
    DatabaseRegistry reader(data.path());
    ASSERT_TRUE(reader.load(db).ok());
    auto rows = reader.select(db, "SELECT COUNT(*) AS n FROM t", no_values);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value()[0]["n"], 1);
}

TEST(BridgeRegistry, StatementsFromManyThreadsWhileTheNameIsReloaded) {
    testing::TempDir data;
    DatabaseRegistry registry(data.path());
    const std::string db = "sqlite:kinmap.db";
    ASSERT_TRUE(registry.load(db).ok());
    ASSERT_TRUE(registry.execute(db, "CREATE TABLE t (worker INTEGER, n INTEGER)", no_values).ok());

    // Six writers of forty rounds each, 240 rows in all, while one more thread reloads the name
    // five times.
    constexpr int workers = 6, rounds = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (int i = 0; i < rounds; ++i) {
                if (!registry.execute(db, "INSERT INTO t VALUES (?, ?)", Json::array({w, i})).ok()) ++failures;
                auto mine = registry.select(db, "SELECT COUNT(*) AS c FROM t WHERE worker = ?", Json::array({w}));
                // Each worker counts only its own rows, so after its i-th insert it must see
                // exactly i + 1, whatever the other threads or a reload do in between.
                if (!mine.ok() || mine.value()[0]["c"] != i + 1) ++failures;
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 5; ++i) {
            // Reloading an already loaded name must not disturb the statements running on it.
            if (!registry.load(db).ok()) ++failures;
        }
    });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto total = registry.select(db, "SELECT COUNT(*) AS c FROM t", no_values);
    ASSERT_TRUE(total.ok());
    // Every insert of every worker landed: 6 × 40 = 240 rows.
    EXPECT_EQ(total.value()[0]["c"], workers * rounds);
}

}  // namespace
}  // namespace kinmap::host
