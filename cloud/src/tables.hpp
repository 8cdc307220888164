// The fixed list of tables and columns the REST layer serves. Only names from here are ever
// written into statement text. Any thread (immutable).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace kinmap::cloud {

enum class ColumnType { Text, Integer };

struct Column {
    std::string name;
    ColumnType type = ColumnType::Text;
    nlohmann::json default_value;  // null when the column has no default
    bool not_null = false;
};

struct Table {
    std::string name;
    std::vector<Column> columns;          // in record order
    std::vector<std::string> key;         // primary key, also the upsert conflict target
    bool realtime = false;                // sends postgres_changes events
    bool stamps_updated_at = true;        // the server writes updated_at on every change

    const Column* column(std::string_view column_name) const;
};

const std::vector<Table>& all_tables();
const Table* find_table(std::string_view name);

// The SQL that creates every table (idempotent).
std::string tables_schema_sql();

}  // namespace kinmap::cloud
