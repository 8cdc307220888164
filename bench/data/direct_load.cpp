// Baseline for the local load benchmark: the local store's three load queries run directly on the
// SQLite file with the C API, every column of every row read into memory, as the bridge must do
// before it can encode anything. Prints the median of N runs in milliseconds.
//   direct_load <database file> <owner> <runs>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

using Value = std::variant<std::monostate, std::int64_t, double, std::string>;
using Row = std::vector<Value>;

// Lets unique_ptr close the connection on every return path.
struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
// Lets unique_ptr finalize the statement on every return path.
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// The same statement texts the local store sends through the bridge.
const char* const kQueries[] = {
    "SELECT id, user_id, name, role, company, industry, city, phone, email, notes, resource_tags, met_at, "
    "birthday, preferences, strength, last_contact_at, interaction_count, category_id, is_demo, created_at, "
    "updated_at, deleted_at FROM contacts WHERE user_id = ? AND deleted_at IS NULL ORDER BY strength DESC",
    "SELECT id, user_id, name, color, sort, preset_key, created_at, updated_at, deleted_at FROM rel_categories "
    "WHERE user_id = ? AND deleted_at IS NULL ORDER BY sort ASC",
    "SELECT contact_id, frequency_days, enabled FROM reminders WHERE user_id = ? AND deleted_at IS NULL AND "
    "enabled = 1",
};

// Appends to out, returning false on prepare failure or when stepping ends on anything other than
// SQLITE_DONE; a mid-query error leaves the rows read so far in out.
bool run_query(sqlite3* db, const char* sql, const std::string& owner, std::vector<Row>& out) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return false;
    std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt(raw);
    // The explicit length and SQLITE_TRANSIENT make SQLite keep its own copy of owner.
    sqlite3_bind_text(raw, 1, owner.c_str(), static_cast<int>(owner.size()), SQLITE_TRANSIENT);
    const int columns = sqlite3_column_count(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(raw, c)) {
                // Integers, floats and text keep their own alternatives; NULL and BLOB fall to
                // std::monostate.
                case SQLITE_INTEGER: row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(raw, c))); break;
                case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(raw, c)); break;
                case SQLITE_TEXT:
                    // Text is fetched before its byte count so the length matches the text form.
                    row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(raw, c)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(raw, c))));
                    break;
                default: row.emplace_back(std::monostate{}); break;
            }
        }
        out.push_back(std::move(row));
    }
    return rc == SQLITE_DONE;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: direct_load <database file> <owner> <runs>\n");
        return 2;
    }
    sqlite3* raw = nullptr;
    // Read-only, so the runs cannot change the measured file.
    const int open_rc = sqlite3_open_v2(argv[1], &raw, SQLITE_OPEN_READONLY, nullptr);
    std::unique_ptr<sqlite3, DbClose> db(raw);  // closed even when opening failed
    if (open_rc != SQLITE_OK) {
        std::fprintf(stderr, "direct_load: cannot open %s: %s\n", argv[1], raw ? sqlite3_errmsg(raw) : "out of memory");
        return 1;
    }
    const std::string owner = argv[2];
    // At least one run; an unreadable count from atoi (0) also becomes 1.
    const int runs = std::max(1, std::atoi(argv[3]));
    std::vector<double> times;
    std::size_t rows = 0;
    for (int i = 0; i < runs + 2; ++i) {  // two warm-up runs, not counted
        const auto start = std::chrono::steady_clock::now();
        // Declared inside the loop so every run fills fresh vectors; their freeing happens after
        // ms is taken, outside the measured span.
        std::vector<Row> results[3];
        for (int q = 0; q < 3; ++q) {
            if (!run_query(db.get(), kQueries[q], owner, results[q])) {
                std::fprintf(stderr, "direct_load: query %d failed: %s\n", q, sqlite3_errmsg(db.get()));
                return 1;
            }
        }
        const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The reported row count is the last run's total across the three queries.
        rows = results[0].size() + results[1].size() + results[2].size();
        if (i >= 2) times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // Upper middle of the sorted times; runs of at least 1 keep the vector non-empty.
    std::printf("{\"median_ms\": %.3f, \"rows\": %zu}\n", times[times.size() / 2], rows);
    return 0;
}
