/*
 * Wraps SQLite errors in the message the page sees, keeping the extended code both in the text and
 * as the error's code.
 */
#include "bridge/database_error.hpp"

#include <string>

#include "kinmap/sqlite.hpp"

namespace kinmap::host {

Error database_error(const Error& sqlite_error) {
    return Error{"error returned from database: (code: " + std::to_string(sqlite_error.code) + ") " + sqlite_error.message,
                 sqlite_error.code};
}

Error database_error(sqlite3* connection, int rc) { return database_error(sqlite::error_from(connection, rc)); }

}  // namespace kinmap::host
