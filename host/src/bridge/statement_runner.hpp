// Runs the text of an execute or select call on one connection: every statement in it, in order,
// with the parameter values bound to the placeholders in array order (a text of several
// statements, such as a schema, takes its values one statement after the other). Placeholders
// beyond the last value stay NULL.
// Thread affinity: the connection must belong to the calling thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kinmap/result.hpp"

namespace kinmap::host {

struct ExecuteOutcome {
    std::int64_t rows_affected = 0;
    std::int64_t last_insert_id = 0;
};

// values must be a JSON array (the dispatcher checks the page's arguments).
Result<ExecuteOutcome> run_execute(sqlite3* connection, std::string_view query, const nlohmann::json& values);

// One object per result row, members in column order keyed by the column's name.
Result<nlohmann::ordered_json> run_select(sqlite3* connection, std::string_view query, const nlohmann::json& values);

}  // namespace kinmap::host
