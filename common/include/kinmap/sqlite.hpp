// Thin RAII layer over the SQLite C API, shared by the host's database bridge and the cloud server.
// Thread affinity: a Database and its Statements belong to one thread at a time.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "kinmap/result.hpp"
#include "kinmap/unique_handle.hpp"

namespace kinmap::sqlite {

using ConnectionHandle = UniqueHandle<sqlite3, sqlite3_close_v2>;
using StatementHandle = UniqueHandle<sqlite3_stmt, sqlite3_finalize>;

// An error from SQLite: code is the extended result code, message is sqlite3_errmsg's text.
Error error_from(sqlite3* db, int rc);

enum class OpenMode { ReadWriteCreate, ReadWrite, ReadOnly };

class Statement {
public:
    Statement() = default;
    explicit Statement(StatementHandle handle) : m_handle(std::move(handle)) {}

    sqlite3_stmt* get() const { return m_handle.get(); }
    int column_count() const { return sqlite3_column_count(get()); }

private:
    StatementHandle m_handle;
};

class Database {
public:
    // Opens (and with ReadWriteCreate creates) the file. The handle is closed even when opening fails.
    static Result<Database> open(const std::string& path, OpenMode mode = OpenMode::ReadWriteCreate);

    sqlite3* get() const { return m_handle.get(); }

    // Runs one or more statements without parameters (pragmas, schema).
    Result<void> exec(std::string_view sql);
    Result<Statement> prepare(std::string_view sql);

private:
    explicit Database(ConnectionHandle handle) : m_handle(std::move(handle)) {}
    ConnectionHandle m_handle;
};

}  // namespace kinmap::sqlite
