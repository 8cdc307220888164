// select of 10,000 contact rows: through the dispatcher (argument JSON in, answer JSON text out,
// as the stdio bridge and the window hand it on) against the same query and the same JSON
// encoding written directly on the SQLite C API. Both run interleaved in one process; the ratio
// of their medians is the figure.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/dispatcher.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using OrderedJson = nlohmann::ordered_json;

// Rows filled and printed in the summary; fill writes whole batches of 500, so a count that is not
// a multiple of 500 would fill more rows than this says.
constexpr int contact_count = 10000;
// Bound to every filled row and to both selects, so each select returns all contact_count rows.
constexpr const char* owner = "dev-7f1c9a52-0d4e-4b8a-9a51-3c2f5e8d1b20";
// Shared by both paths; it names 22 columns, leaving out the schema's synced column.
constexpr const char* query =
    "SELECT id, user_id, name, role, company, industry, city, phone, email, notes, resource_tags, met_at, "
    "birthday, preferences, strength, last_contact_at, interaction_count, category_id, is_demo, created_at, "
    "updated_at, deleted_at FROM contacts WHERE user_id = ? AND deleted_at IS NULL ORDER BY created_at";

const char* schema = R"(CREATE TABLE IF NOT EXISTS contacts (
  id TEXT PRIMARY KEY, user_id TEXT, name TEXT, role TEXT, company TEXT, industry TEXT, city TEXT,
  phone TEXT, email TEXT, notes TEXT, resource_tags TEXT, met_at TEXT, birthday TEXT, preferences TEXT,
  strength INTEGER DEFAULT 50, last_contact_at TEXT, interaction_count INTEGER DEFAULT 0,
  category_id TEXT, is_demo INTEGER DEFAULT 0, created_at TEXT, updated_at TEXT, deleted_at TEXT,
  synced INTEGER DEFAULT 0))";

// Any setup failure ends the process with status 1 instead of producing a timing.
void must(bool ok, const std::string& what) {
    if (!ok) {
        std::fprintf(stderr, "bench setup failed: %s\n", what.c_str());
        std::exit(1);
    }
}

// Fills through the dispatcher's execute command, so the direct side reads rows exactly as the
// bridge stored them.
void fill(kinmap::host::Dispatcher& dispatcher) {
    auto run = [&](const std::string& sql, const nlohmann::json& values) {
        // The ternary calls error() only on a failed answer.
        auto answer = dispatcher.dispatch("plugin:sql|execute", {{"db", "sqlite:kinmap.db"}, {"query", sql}, {"values", values}});
        must(answer.ok(), answer.ok() ? "" : answer.error().message);
    };
    run(schema, nlohmann::json::array());
    // Batches of 500 rows a statement keep the fill quick (each call is its own transaction).
    const std::string columns =
        "INSERT INTO contacts (id, user_id, name, role, company, industry, city, phone, email, notes, "
        "resource_tags, strength, last_contact_at, interaction_count, category_id, created_at, updated_at) VALUES ";
    // 500 rows of 17 placeholders bind 8,500 values per statement.
    constexpr int batch = 500;
    for (int first = 0; first < contact_count; first += batch) {
        std::string sql = columns;
        auto values = nlohmann::json::array();
        for (int i = first; i < first + batch; ++i) {
            char id[40], stamp[32];
            // The unsigned multiplier makes the product wrap to 32 bits for the first group, while
            // the last group is i itself in 12 hex digits, keeping ids distinct; i = 0 gives
            // "00000000-1c2d-4e5f-8a9b-000000000000".
            std::snprintf(id, sizeof id, "%08x-1c2d-4e5f-8a9b-%012x", i * 2654435761u, i);
            // Month cycles 1 to 12 and day 1 to 28, so every stamp is a valid calendar day; the
            // same stamp fills last_contact_at, created_at and updated_at.
            std::snprintf(stamp, sizeof stamp, "2025-%02d-%02dT%02d:%02d:%02d.%03dZ", 1 + i % 12, 1 + i % 28, i % 24,
                          i % 60, (i / 60) % 60, i % 1000);
            const std::string n = std::to_string(i);
            sql += i == first ? "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)" : ",(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
            // Seventeen values in the INSERT's column order: notes is null for two rows in three
            // and category_id for one in five, strength runs 25 to 99 and interaction_count 0 to
            // 39.
            for (auto&& v : nlohmann::json::array_t{
                     id, owner, "联系人 " + n, "Engineer", "Company " + std::to_string(i % 97), "Software", "上海",
                     "+86 138 0000 " + n, "person" + n + "@example.com",
                     i % 3 ? nlohmann::json(nullptr) : nlohmann::json("Met at a conference; likes tea."), "design,rust",
                     25 + i % 75, stamp, i % 40, i % 5 ? nlohmann::json("cat-" + std::to_string(i % 5)) : nlohmann::json(nullptr),
                     stamp, stamp}) {
                values.push_back(std::move(v));
            }
        }
        run(sql, values);
    }
}

// The baseline: one connection, the same statement, rows to the same ordered JSON, dumped.
std::string direct_select(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    // Prepared afresh on each call, so the direct side pays preparation too.
    must(sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    // SQLITE_STATIC is fitting because owner points to a string literal that outlives the
    // statement.
    sqlite3_bind_text(statement, 1, owner, -1, SQLITE_STATIC);
    auto rows = OrderedJson::array();
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto row = OrderedJson::object();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(statement, c);
            switch (sqlite3_column_type(statement, c)) {
            // The int64 cast keeps integers exact in the JSON.
            case SQLITE_INTEGER: row[name] = static_cast<std::int64_t>(sqlite3_column_int64(statement, c)); break;
            case SQLITE_FLOAT: row[name] = sqlite3_column_double(statement, c); break;
            case SQLITE_TEXT:
                // Text is fetched before its byte count so the length describes the text form;
                // non-ASCII names and cities pass through intact.
                row[name] = std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                        static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
                break;
            // NULL and any BLOB both become JSON null.
            default: row[name] = nullptr; break;
            }
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    // Compact output with ensure_ascii off keeps UTF-8 bytes as they are; the replace handler
    // swaps invalid UTF-8 for U+FFFD instead of throwing.
    return rows.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

// Takes a copy to sort; needs a non-empty vector and picks the upper middle for even counts, e.g.
// index 2 of 4.
double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Defaults to 21 rounds; an argument below 3, or one atoi cannot read (giving 0), becomes 3.
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 21;
    std::string pattern = (std::filesystem::temp_directory_path() / "kinmap-bench-bridge-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX of pattern in place, so pattern holds the created
    // folder's path afterwards.
    must(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    const std::filesystem::path directory(pattern);

    auto dispatcher = kinmap::host::Dispatcher::create(directory);
    // The database must be loaded before fill or any select.
    must(dispatcher->dispatch("plugin:sql|load", {{"db", "sqlite:kinmap.db"}}).ok(), "load");
    fill(*dispatcher);

    sqlite3* db = nullptr;
    // Opening without SQLITE_OPEN_CREATE fails unless the dispatcher already wrote kinmap.db in
    // this folder.
    must(sqlite3_open_v2((directory / "kinmap.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK, "open");

    // Serialized once, outside the timing, so each bridge round pays only dispatch_text's own
    // parsing and encoding.
    const std::string args = nlohmann::json{{"db", "sqlite:kinmap.db"}, {"query", query}, {"values", {owner}}}.dump();
    auto through_bridge = [&] {
        auto answer = dispatcher->dispatch_text("plugin:sql|select", args);
        must(answer.ok(), answer.ok() ? "" : answer.error().message);
        return std::move(answer.value());
    };

    // Same answer both ways, or the comparison means nothing.
    const std::string expected = direct_select(db);
    must(through_bridge() == expected, "the bridge's answer differs from the direct one");

    std::vector<double> bridge_ms, direct_ms;
    for (int i = 0; i < rounds; ++i) {
        // Alternate which side runs first, so neither always meets the allocator the other left.
        for (int side = 0; side < 2; ++side) {
            // Even rounds run the bridge first and odd rounds the direct path first: i = 0, side 0
            // gives true == true, so bridge; i = 1, side 0 gives true == false, so direct.
            const bool bridge_side = (side == 0) == (i % 2 == 0);
            const auto start = Clock::now();
            const auto answer = bridge_side ? through_bridge() : direct_select(db);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            // A size check per round is cheaper than comparing whole strings; full equality was
            // checked once above.
            must(answer.size() == expected.size(), "answer size");
            (bridge_side ? bridge_ms : direct_ms).push_back(ms);
        }
    }
    // The direct connection closes before the dispatcher's, then the folder goes.
    sqlite3_close(db);
    dispatcher->close_all();
    std::filesystem::remove_all(directory);

    const double bridge = median(bridge_ms), direct = median(direct_ms);
    std::printf("select %d contacts (%zu bytes of JSON), median of %d rounds\n", contact_count, expected.size(), rounds);
    std::printf("  direct SQLite C API + JSON: %8.2f ms\n", direct);
    std::printf("  through the dispatcher:     %8.2f ms\n", bridge);
    // Above 1 means the dispatcher path is slower.
    std::printf("  ratio bridge/direct:        %8.2f\n", bridge / direct);
    return 0;
}
