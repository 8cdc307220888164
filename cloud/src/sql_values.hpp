// Binding JSON values to statement parameters and reading rows back as JSON.
// Thread affinity: as the statement's connection.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "kinmap/result.hpp"
#include "kinmap/sqlite.hpp"

namespace kinmap::cloud {

// Binds null, integers, floats and strings; other JSON is bound as its text.
void bind_json(sqlite3_stmt* statement, int index, const nlohmann::json& value);
void bind_all(sqlite3_stmt* statement, const std::vector<nlohmann::json>& values);
nlohmann::json column_json(sqlite3_stmt* statement, int index);

// Prepares, binds and runs `sql`, collecting every row as a JSON object keyed by column name.
Result<std::vector<nlohmann::json>> query_rows(sqlite::Database& db, const std::string& sql,
                                               const std::vector<nlohmann::json>& params);
// Prepares, binds and runs `sql` to the end; returns the number of changed rows.
Result<int> execute(sqlite::Database& db, const std::string& sql, const std::vector<nlohmann::json>& params);

}  // namespace kinmap::cloud
