#include "sql_values.hpp"

namespace kinmap::cloud {

void bind_json(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    if (value.is_null()) {
        sqlite3_bind_null(statement, index);
    } else if (value.is_number_integer()) {
        sqlite3_bind_int64(statement, index, value.get<sqlite3_int64>());
    } else if (value.is_number_float()) {
        sqlite3_bind_double(statement, index, value.get<double>());
    } else if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    } else if (value.is_boolean()) {
        sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
    } else {
        const std::string text = value.dump();
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
}

void bind_all(sqlite3_stmt* statement, const std::vector<nlohmann::json>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) bind_json(statement, static_cast<int>(i + 1), values[i]);
}

nlohmann::json column_json(sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(statement, index);
    case SQLITE_FLOAT: return sqlite3_column_double(statement, index);
    case SQLITE_NULL: return nullptr;
    default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    }
    }
}

Result<std::vector<nlohmann::json>> query_rows(sqlite::Database& db, const std::string& sql,
                                               const std::vector<nlohmann::json>& params) {
    auto statement = db.prepare(sql);
    if (!statement) return statement.error();
    sqlite3_stmt* raw = statement->get();
    bind_all(raw, params);
    std::vector<nlohmann::json> rows;
    const int columns = sqlite3_column_count(raw);
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return sqlite::error_from(db.get(), rc);
        nlohmann::json row = nlohmann::json::object();
        for (int i = 0; i < columns; ++i) row[sqlite3_column_name(raw, i)] = column_json(raw, i);
        rows.push_back(std::move(row));
    }
    return rows;
}

Result<int> execute(sqlite::Database& db, const std::string& sql, const std::vector<nlohmann::json>& params) {
    auto statement = db.prepare(sql);
    if (!statement) return statement.error();
    bind_all(statement->get(), params);
    int rc;
    while ((rc = sqlite3_step(statement->get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return sqlite::error_from(db.get(), rc);
    return sqlite3_changes(db.get());
}

}  // namespace kinmap::cloud
