// The same work done directly on SQLite in-process, as the baseline of the server's figures:
// the 1,000-row pull with JSON encoding, a 500-row upsert in one transaction, and a one-row
// insert commit. Prints JSON: operations per second and the median insert time in ms.
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Positions here are the bind positions 1 to 23 in bind_row and the column indices read back in
// the pull, so the order must match both.
const char* kColumns[] = {"id", "user_id", "name", "role", "company", "industry", "city", "phone", "email", "notes",
                          "resource_tags", "met_at", "birthday", "preferences", "strength", "last_contact_at",
                          "interaction_count", "category_id", "is_demo", "created_at", "updated_at", "deleted_at", "enc"};

// SQLITE_DONE and SQLITE_ROW count as success so step results pass through too; anything else
// exits with status 1.
void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// Preparation failure exits the process, so s is usable whenever construction returns; the
// destructor finalizes it.
struct Statement {
    sqlite3_stmt* s = nullptr;
    Statement(sqlite3* db, const std::string& sql) { check(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), db); }
    ~Statement() { sqlite3_finalize(s); }
};

// Fills all 23 parameters; the id is i zero-padded to 12 decimal digits, e.g. i = 42 ends in
// 000000000042. Locally built strings are bound SQLITE_TRANSIENT so SQLite copies them, literals
// SQLITE_STATIC.
void bind_row(sqlite3_stmt* s, int i, const std::string& stamp) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    const std::string name = "Person " + std::to_string(i);
    sqlite3_bind_text(s, 1, id, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, "bench-user", -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    // Positions 4 to 14 (role through preferences) share one literal.
    for (int c = 4; c <= 14; ++c) sqlite3_bind_text(s, c, "some text value", -1, SQLITE_STATIC);
    sqlite3_bind_int(s, 15, i % 100);
    sqlite3_bind_text(s, 16, stamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(s, 17, i % 7);
    sqlite3_bind_null(s, 18);
    sqlite3_bind_int(s, 19, 0);
    sqlite3_bind_text(s, 20, stamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 21, stamp.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_null(s, 22);
    sqlite3_bind_null(s, 23);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: baseline DATA_FILE\n");
        return 2;
    }
    sqlite3* db = nullptr;
    check(sqlite3_open(argv[1], &db), db);
    // WAL with synchronous NORMAL sets how much each COMMIT below must flush.
    check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db);
    std::string create = "CREATE TABLE contacts (";
    std::string insert = "INSERT INTO contacts (";
    std::string marks;
    for (int c = 0; c < 23; ++c) {
        const std::string name = kColumns[c];
        // Only these three columns are declared INTEGER, so the pull reads them as integers.
        const bool integer = name == "strength" || name == "interaction_count" || name == "is_demo";
        create += name + (integer ? " INTEGER" : " TEXT") + ", ";
        insert += std::string(c ? ", " : "") + name;
        marks += c ? ", ?" : "?";
    }
    // Plain CREATE TABLE, so a file already holding contacts makes check exit; the index on
    // (user_id, updated_at) serves the pull's filter and order.
    create += "PRIMARY KEY (id)); CREATE INDEX contacts_user_updated ON contacts (user_id, updated_at);";
    check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db);
    std::string upsert = insert + ") VALUES (" + marks + ") ON CONFLICT(id) DO UPDATE SET ";
    // Starting at 1 updates every column but id from the incoming row.
    for (int c = 1; c < 23; ++c) upsert += std::string(c > 1 ? ", " : "") + kColumns[c] + " = excluded." + kColumns[c];
    insert += ") VALUES (" + marks + ")";

    // Every row written shares this one stamp.
    const std::string stamp = "2025-01-01T00:00:00.000Z";
    {
        Statement s(db, upsert);
        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        // Seeds ids 0 to 999 in a single transaction.
        for (int i = 0; i < 1000; ++i) {
            bind_row(s.s, i, stamp);
            check(sqlite3_step(s.s), db);
            sqlite3_reset(s.s);
        }
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }

    // Pull: the query and the JSON answer, as the server must produce them.
    double pull_per_second;
    {
        // All rows carry a stamp after the epoch bound, so each run returns the full 1,000 rows.
        Statement s(db, "SELECT * FROM contacts WHERE user_id = ? AND updated_at > ? ORDER BY updated_at ASC NULLS LAST, id ASC NULLS LAST LIMIT ?");
        const auto start = Clock::now();
        int runs = 0;
        std::size_t bytes = 0;
        // Counts whole pulls finished within three seconds of wall time.
        while (Clock::now() - start < std::chrono::seconds(3)) {
            sqlite3_bind_text(s.s, 1, "bench-user", -1, SQLITE_STATIC);
            sqlite3_bind_text(s.s, 2, "1970-01-01T00:00:00.000Z", -1, SQLITE_STATIC);
            sqlite3_bind_int(s.s, 3, 1000);
            nlohmann::json rows = nlohmann::json::array();
            while (sqlite3_step(s.s) == SQLITE_ROW) {
                nlohmann::json row = nlohmann::json::object();
                for (int c = 0; c < 23; ++c) {
                    switch (sqlite3_column_type(s.s, c)) {
                    case SQLITE_INTEGER: row[kColumns[c]] = sqlite3_column_int64(s.s, c); break;
                    case SQLITE_NULL: row[kColumns[c]] = nullptr; break;
                    // Anything not integer or null, including floats and blobs, is read as text.
                    default: row[kColumns[c]] = reinterpret_cast<const char*>(sqlite3_column_text(s.s, c));
                    }
                }
                rows.push_back(std::move(row));
            }
            // Reset ends the run so the next loop can bind and step again.
            sqlite3_reset(s.s);
            // Summing dump sizes keeps the encoding from being skipped; a total of zero ends with
            // status 1.
            bytes += rows.dump().size();
            ++runs;
        }
        pull_per_second = runs / std::chrono::duration<double>(Clock::now() - start).count();
        if (bytes == 0) return 1;
    }

    double upsert_per_second;
    {
        Statement s(db, upsert);
        const auto start = Clock::now();
        int runs = 0;
        while (Clock::now() - start < std::chrono::seconds(3)) {
            // BEGIN IMMEDIATE takes the write lock at the start; ids 0 to 499 already exist, so
            // every row takes the update branch.
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            for (int i = 0; i < 500; ++i) {
                bind_row(s.s, i, stamp);
                check(sqlite3_step(s.s), db);
                sqlite3_reset(s.s);
            }
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            ++runs;
        }
        upsert_per_second = runs / std::chrono::duration<double>(Clock::now() - start).count();
    }

    std::vector<double> insert_ms;
    {
        Statement s(db, insert);
        // Ids from 100000 cannot collide with the seeded 0 to 999; each insert is its own
        // transaction, timed from BEGIN to COMMIT.
        for (int i = 0; i < 200; ++i) {
            const auto start = Clock::now();
            check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
            bind_row(s.s, 100000 + i, stamp);
            check(sqlite3_step(s.s), db);
            sqlite3_reset(s.s);
            check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
            insert_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        std::sort(insert_ms.begin(), insert_ms.end());
    }
    sqlite3_close(db);
    // Median is the upper middle of the 200 sorted times, index 100.
    std::printf("{\"pull_per_second\":%.1f,\"upsert_per_second\":%.1f,\"insert_median_ms\":%.4f}\n", pull_per_second,
                upsert_per_second, insert_ms[insert_ms.size() / 2]);
    return 0;
}
