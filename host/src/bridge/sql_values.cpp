/*
 * Converts between JSON values and SQLite parameters and columns for one prepared statement at a
 * time; statement_runner binds each parameter and reads each row's columns through these two
 * functions.
 */
#include "bridge/sql_values.hpp"

#include <string>
#include <string_view>

#include "bridge/database_error.hpp"
#include "bridge/utf8.hpp"

namespace kinmap::host {

Result<void> bind_parameter(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    int rc = SQLITE_OK;
    switch (value.type()) {
    case nlohmann::json::value_t::null:
        rc = sqlite3_bind_null(statement, index);
        break;
    case nlohmann::json::value_t::string: {
        const auto& text = value.get_ref<const std::string&>();
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the bound text does not depend on
        // the JSON value living until the statement steps.
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float:
        // Every number is REAL; a column declared INTEGER turns whole values back into integers.
        rc = sqlite3_bind_double(statement, index, value.get<double>());
        break;
    default: {
        // Booleans, arrays and objects go in as their JSON text, for example true as "true" and
        // [1,2] as "[1,2]"; the copy matters here because text is destroyed at the end of this
        // block.
        const std::string text = value.dump();
        rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
    if (rc != SQLITE_OK) return database_error(sqlite3_db_handle(statement), rc);
    return {};
}

Result<nlohmann::ordered_json> column_value(sqlite3_stmt* statement, int column) {
    const int type = sqlite3_column_type(statement, column);
    switch (type) {
    case SQLITE_NULL:
        return nlohmann::ordered_json(nullptr);
    case SQLITE_INTEGER:
        return nlohmann::ordered_json(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return nlohmann::ordered_json(sqlite3_column_double(statement, column));
    case SQLITE_TEXT: {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        // The length is read after the text pointer, so it counts the bytes of the UTF-8 form; a
        // null pointer is read as empty text.
        const std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
        if (!is_valid_utf8(text)) return nlohmann::ordered_json(nullptr);
        return nlohmann::ordered_json(std::string(text));
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        auto array = nlohmann::ordered_json::array();
        array.get_ref<nlohmann::ordered_json::array_t&>().reserve(static_cast<std::size_t>(size));
        // Each byte becomes a number from 0 to 255, so the blob 0x01 0xFF becomes [1,255]; an
        // empty blob gives [] without reading the pointer.
        for (int i = 0; i < size; ++i) array.push_back(static_cast<int>(bytes[i]));
        return array;
    }
    default: {
        const char* declared = sqlite3_column_decltype(statement, column);
        return make_error(std::string("unsupported datatype: ") + (declared ? declared : std::to_string(type)));
    }
    }
}

}  // namespace kinmap::host
