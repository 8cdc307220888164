/*
 * Builds the fixed list of served tables once, on the first call to all_tables, and generates
 * their CREATE TABLE and index SQL from it. find_table and Table::column scan by exact name and
 * return pointers into that static list, which live for the rest of the program.
 */
#include "tables.hpp"

namespace kinmap::cloud {

namespace {
// A text column with no default, nullable unless not_null is set.
Column text(std::string name, bool not_null = false) { return Column{std::move(name), ColumnType::Text, nullptr, not_null}; }
// Always NOT NULL, with the given text as default_value.
Column text_default(std::string name, std::string value) { return Column{std::move(name), ColumnType::Text, value, true}; }
// Always NOT NULL, with the given number as default_value; tables_schema_sql writes neither
// default into the schema.
Column integer(std::string name, long long value) { return Column{std::move(name), ColumnType::Integer, value, true}; }

std::vector<Table> build_tables() {
    std::vector<Table> tables;
    // The fourth field is realtime; stamps_updated_at keeps its default of true for every table
    // here.
    tables.push_back(Table{
        "contacts",
        {text("id", true), text("user_id", true), text("name"), text("role"), text("company"), text("industry"),
         text("city"), text("phone"), text("email"), text("notes"), text("resource_tags"), text("met_at"),
         text("birthday"), text("preferences"), integer("strength", 50), text("last_contact_at"),
         integer("interaction_count", 0), text("category_id"), integer("is_demo", 0), text("created_at"),
         text("updated_at"), text("deleted_at"), text("enc")},
        {"id"},
        true});
    tables.push_back(Table{
        "rel_categories",
        {text("id", true), text("user_id", true), text("name"), text("color"), integer("sort", 0),
         text_default("preset_key", ""), text("created_at"), text("updated_at"), text("deleted_at"), text("enc")},
        {"id"},
        true});
    // The primary key has two columns, so one reminder exists per user and contact.
    tables.push_back(Table{
        "reminders",
        {text("contact_id", true), text("user_id", true), integer("frequency_days", 30), integer("enabled", 1),
         text("updated_at"), text("deleted_at")},
        {"user_id", "contact_id"},
        true});
    // realtime is false, so this table sends no change events.
    tables.push_back(Table{
        "e2ee_config",
        {text("user_id", true), text("salt"), text("verifier"), text("updated_at")},
        {"user_id"},
        false});
    return tables;
}
}  // namespace

const Column* Table::column(std::string_view column_name) const {
    for (const auto& c : columns) {
        if (c.name == column_name) return &c;
    }
    return nullptr;
}

const std::vector<Table>& all_tables() {
    // A function-local static is built once, on first call, and its initialisation is thread-safe.
    static const std::vector<Table> tables = build_tables();
    return tables;
}

const Table* find_table(std::string_view name) {
    for (const auto& t : all_tables()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

std::string tables_schema_sql() {
    std::string sql;
    for (const auto& t : all_tables()) {
        sql += "CREATE TABLE IF NOT EXISTS " + t.name + " (";
        for (const auto& c : t.columns) {
            sql += c.name + (c.type == ColumnType::Integer ? " INTEGER" : " TEXT");
            if (c.not_null) sql += " NOT NULL";
            sql += ", ";
        }
        sql += "PRIMARY KEY (";
        // The separator comes before every name but the first; for reminders this gives "PRIMARY
        // KEY (user_id, contact_id));".
        for (std::size_t i = 0; i < t.key.size(); ++i) sql += (i ? ", " : "") + t.key[i];
        sql += "));\n";
        // Each table's column list includes user_id and updated_at, which this index needs for
        // creation to succeed.
        sql += "CREATE INDEX IF NOT EXISTS " + t.name + "_user_updated ON " + t.name + " (user_id, updated_at);\n";
    }
    return sql;
}

}  // namespace kinmap::cloud
