/*
 * Converts between nlohmann JSON values and SQLite parameters and columns, keeps prepared
 * statements per SQL text on a Connection, and runs statements either collecting rows as JSON
 * objects or counting changed rows. query_rows and execute both get their statement from
 * Connection::prepare and bind parameters by position from 1. A scope guard then resets the shared
 * cached statement and clears its bindings on every exit path, so the next user of the same SQL
 * starts clean. The cache owns each statement; callers only borrow the raw pointer.
 */
#include "sql_values.hpp"

namespace kinmap::cloud {

// Booleans are stored as the integers 0 and 1; arrays and objects fall to the last branch and are
// stored as their dumped JSON text. SQLITE_TRANSIENT makes SQLite copy the bytes, which the last
// branch needs because `text` is a local destroyed on return.
void bind_json(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    if (value.is_null()) {
        sqlite3_bind_null(statement, index);
    } else if (value.is_number_integer()) {
        sqlite3_bind_int64(statement, index, value.get<sqlite3_int64>());
    } else if (value.is_number_float()) {
        sqlite3_bind_double(statement, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        // Passing the byte length instead of -1 keeps a string with embedded NUL bytes whole.
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (value.is_boolean()) {
        sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    } else {
        const std::string text = value.dump();
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

void bind_all(sqlite3_stmt* statement, const std::vector<nlohmann::json>& values) {
    // SQLite parameter indexes start at 1, so values[0] binds ?1 and values[1] binds ?2.
    for (std::size_t i = 0; i < values.size(); ++i) bind_json(statement, static_cast<int>(i + 1), values[i]);
}

// SQLITE_TEXT and SQLITE_BLOB both reach the default branch and come back as JSON strings.
nlohmann::json column_json(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(statement, index);
    case SQLITE_FLOAT: return sqlite3_column_double(statement, index);
    case SQLITE_NULL: return nullptr;
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        // The text pointer is fetched before the byte count so the count matches the returned
        // text; a null pointer yields an empty string.
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    }
    }
}

namespace {
// Resets a cached statement when the caller is done with it, whatever the outcome.
struct ResetOnExit {
    sqlite3_stmt* statement;
    // The reset rewinds the statement so it can run again, and clearing the bindings keeps one
    // call's parameters from reaching the next use of the same cached statement.
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};
}  // namespace

Result<sqlite3_stmt*> Connection::prepare(const std::string& sql) {
    if (auto it = m_cache.find(sql); it != m_cache.end()) return it->second.get();
    // At 256 entries the whole cache is dropped, not one entry, which discards every statement
    // handed out earlier; a borrowed pointer must not be kept across another prepare.
    if (m_cache.size() >= kMaxCached) m_cache.clear();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(m_db.get(), sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    // The statement is wrapped before rc is checked, so a statement left by a failed prepare is
    // still owned by the handle on the error return.
    sqlite::StatementHandle handle(raw);
    if (rc != SQLITE_OK) return sqlite::error_from(m_db.get(), rc);
    return m_cache.emplace(sql, std::move(handle)).first->second.get();
}

Result<std::vector<nlohmann::json>> query_rows(Connection& connection, const std::string& sql,
                                               const std::vector<nlohmann::json>& params) {
    auto& db = connection.db();
    auto statement = connection.prepare(sql);
    if (!statement) return statement.error();
    sqlite3_stmt* raw = statement.value();
    // The guard is made before binding, so every later return, including a failed step, leaves the
    // cached statement reset.
    ResetOnExit reset{raw};
    bind_all(raw, params);
    std::vector<nlohmann::json> rows;
    const int columns = sqlite3_column_count(raw);
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return sqlite::error_from(db.get(), rc);
        nlohmann::json row = nlohmann::json::object();
        // Keys are column names, so two result columns with the same name collapse into one key
        // holding the later value.
        for (int i = 0; i < columns; ++i) row[sqlite3_column_name(raw, i)] = column_json(raw, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<int> execute(Connection& connection, const std::string& sql, const std::vector<nlohmann::json>& params) {
    auto& db = connection.db();
    auto statement = connection.prepare(sql);
    if (!statement) return statement.error();
    ResetOnExit reset{statement.value()};
    bind_all(statement.value(), params);
    int rc;
    // Any rows the statement yields are stepped past and discarded; only the final code matters.
    while ((rc = sqlite3_step(statement.value())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqlite::error_from(db.get(), rc);
    return sqlite3_changes(db.get());
}

}  // namespace kinmap::cloud
