// Binding JSON values to statement parameters and reading rows back as JSON.
// Thread affinity: as the statement's connection.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <unordered_map>
#include <vector>

#include "kinmap/result.hpp"
#include "kinmap/sqlite.hpp"

namespace kinmap::cloud {

// The store's connection with its prepared statements kept for reuse: the same few statements run
// for every row of a bulk upsert, and preparing them each time dominated its cost.
class Connection {
public:
    explicit Connection(sqlite::Database& db) : m_db(db) {}
    sqlite::Database& db() { return m_db; }
    // A reset statement for `sql`, prepared once and kept (up to a bound, then the cache restarts,
    // since filters with long `in` lists make many distinct texts).
    Result<sqlite3_stmt*> prepare(const std::string& sql);

private:
    static constexpr std::size_t kMaxCached = 256;
    sqlite::Database& m_db;
    std::unordered_map<std::string, sqlite::StatementHandle> m_cache;
};

// Binds null, integers, floats and strings; other JSON is bound as its text.
void bind_json(sqlite3_stmt* statement, int index, const nlohmann::json& value);
void bind_all(sqlite3_stmt* statement, const std::vector<nlohmann::json>& values);
nlohmann::json column_json(sqlite3_stmt* statement, int index);

// Prepares, binds and runs `sql`, collecting every row as a JSON object keyed by column name.
Result<std::vector<nlohmann::json>> query_rows(Connection& db, const std::string& sql,
                                               const std::vector<nlohmann::json>& params);
// Prepares, binds and runs `sql` to the end; returns the number of changed rows.
Result<int> execute(Connection& db, const std::string& sql, const std::vector<nlohmann::json>& params);

}  // namespace kinmap::cloud
