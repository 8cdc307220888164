// The text a database failure reaches the page with:
// "error returned from database: (code: N) <SQLite's message>", N the extended result code.
#pragma once

#include <sqlite3.h>

#include "kinmap/result.hpp"

namespace kinmap::host {

Error database_error(sqlite3* connection, int rc);
// For an Error already taken from SQLite (kinmap::sqlite::error_from, Database::exec).
Error database_error(const Error& sqlite_error);

}  // namespace kinmap::host
