/*
 * Implements the SQLite wrappers. open sets the connection flags and hands the raw pointer to a
 * ConnectionHandle before it checks the result. exec and prepare run against that connection.
 * Every failure becomes an Error through error_from, which prefers the connection's extended code
 * and message over the bare return code.
 */
#include "kinmap/sqlite.hpp"

namespace kinmap::sqlite {

Error error_from(sqlite3* db, int rc) {
    // When db is null, the bare return code rc and sqlite3_errstr's generic text stand in for the
    // connection's own code and message.
    const int extended = db ? sqlite3_extended_errcode(db) : rc;
    const char* message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return Error{message ? message : "unknown SQLite error", extended};
}

Result<Database> Database::open(const std::string& path, OpenMode mode) {
    // NOMUTEX drops SQLite's per-connection locking, which matches the rule that a Database and
    // its Statements belong to one thread at a time. URI lets path be given as a file: URI.
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    switch (mode) {
    case OpenMode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    }
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    ConnectionHandle handle(raw);  // owns the handle even when opening failed
    if (rc != SQLITE_OK) return error_from(raw, rc);
    // Extended codes are switched on right after a successful open, so every later error_from on
    // this connection reports the detailed code.
    sqlite3_extended_result_codes(raw, 1);
    return Database(std::move(handle));
}

Result<void> Database::exec(std::string_view sql) {
    const std::string text(sql);
    char* message = nullptr;
    const int rc = sqlite3_exec(get(), text.c_str(), nullptr, nullptr, &message);
    // sqlite3_exec allocates the message text. The handle frees it on each return path, after the
    // text has been copied into the Error.
    UniqueHandle<char, sqlite3_free> owned(message);
    if (rc != SQLITE_OK) {
        Error error = error_from(get(), rc);
        if (message) error.message = message;
        return error;
    }
    return {};
}

Result<Statement> Database::prepare(std::string_view sql) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
    StatementHandle handle(raw);
    if (rc != SQLITE_OK) return error_from(get(), rc);
    return Statement(std::move(handle));
}

}  // namespace kinmap::sqlite
