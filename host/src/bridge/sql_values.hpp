// How values cross between JSON and SQL: parameters bind by their JSON kind, columns convert by
// the storage class of the value in the row.
// Thread affinity: the statement's connection must belong to the calling thread.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "kinmap/result.hpp"

namespace kinmap::host {

// null → NULL; string → TEXT; any number → REAL; true, false, arrays and objects → TEXT holding
// their JSON text. index is 1-based, as in sqlite3_bind_*. The error carries SQLite's code.
Result<void> bind_parameter(sqlite3_stmt* statement, int index, const nlohmann::json& value);

// NULL → null; INTEGER → 64-bit integer; REAL → number; TEXT → string, or null when the bytes are
// not valid UTF-8; BLOB → array of byte values. Anything else: "unsupported datatype: <type>".
Result<nlohmann::ordered_json> column_value(sqlite3_stmt* statement, int column);

}  // namespace kinmap::host
