/*
 * Walks a query text one statement at a time, binding values, stepping each statement to
 * completion and handing its rows and its completion to callbacks. run_execute sums changed rows
 * and reads the last rowid, and run_select collects rows as JSON objects. Both stop at the first
 * failing prepare, bind, step or row conversion, and statements that ran before it are not undone
 * here.
 */
#include "bridge/statement_runner.hpp"

#include <cstddef>
#include <functional>

#include "bridge/database_error.hpp"
#include "bridge/sql_values.hpp"
#include "kinmap/sqlite.hpp"

namespace kinmap::host {
namespace {

using RowHandler = std::function<Result<void>(sqlite3_stmt*)>;
using StatementDone = std::function<void(sqlite3_stmt*, bool changed_rows)>;

Result<void> run_statements(sqlite3* connection, std::string_view query, const nlohmann::json& values,
                            const RowHandler& on_row, const StatementDone& on_done) {
    const char* cursor = query.data();
    const char* const end = query.data() + query.size();
    std::size_t next_value = 0;
    while (cursor < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        // prepare compiles only the first statement of the remaining text and sets tail just past
        // it, and the loop continues from tail.
        const int prepared = sqlite3_prepare_v2(connection, cursor, static_cast<int>(end - cursor), &raw, &tail);
        sqlite::StatementHandle statement(raw);
        if (prepared != SQLITE_OK) return database_error(connection, prepared);
        if (!tail || tail <= cursor) break;  // no progress: nothing but a terminator is left
        cursor = tail;
        if (!statement) continue;  // only whitespace or a comment

        const int parameters = sqlite3_bind_parameter_count(statement.get());
        // next_value runs across statements: with values [1,2,3], "INSERT INTO a VALUES (?);
        // INSERT INTO b VALUES (?, ?)" binds 1 to the first statement and 2 and 3 to the second.
        for (int index = 1; index <= parameters && next_value < values.size(); ++index, ++next_value) {
            if (auto bound = bind_parameter(statement.get(), index, values[next_value]); !bound) return bound.error();
        }

        // Comparing the connection's total change count before and after the steps tells whether
        // this statement itself changed rows.
        const auto changes_before = sqlite3_total_changes64(connection);
        for (;;) {
            const int stepped = sqlite3_step(statement.get());
            if (stepped == SQLITE_DONE) break;
            if (stepped != SQLITE_ROW) return database_error(connection, stepped);
            if (auto handled = on_row(statement.get()); !handled) return handled.error();
        }
        on_done(statement.get(), sqlite3_total_changes64(connection) != changes_before);
    }
    return {};
}

}  // namespace

Result<ExecuteOutcome> run_execute(sqlite3* connection, std::string_view query, const nlohmann::json& values) {
    ExecuteOutcome outcome;
    auto ran = run_statements(
        connection, query, values, [](sqlite3_stmt*) -> Result<void> { return {}; },
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE, so it only
        // counts for a statement that changed rows itself (a CREATE TABLE after an INSERT would
        // otherwise report the INSERT's rows again).
        [&](sqlite3_stmt*, bool changed_rows) {
            if (changed_rows) outcome.rows_affected += sqlite3_changes64(connection);
        });
    if (!ran) return ran.error();
    // Read once after all statements, so it is the rowid of the last successful INSERT on this
    // connection, which comes from an earlier call when this text inserted nothing.
    outcome.last_insert_id = sqlite3_last_insert_rowid(connection);
    return outcome;
}

Result<nlohmann::ordered_json> run_select(sqlite3* connection, std::string_view query, const nlohmann::json& values) {
    auto rows = nlohmann::ordered_json::array();
    auto ran = run_statements(
        connection, query, values,
        [&](sqlite3_stmt* statement) -> Result<void> {
            auto row = nlohmann::ordered_json::object();
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                auto value = column_value(statement, column);
                if (!value) return value.error();
                const char* name = sqlite3_column_name(statement, column);
                // Columns that share a name, as in a join, write to the same key, so the later
                // column's value is kept.
                row[name ? name : ""] = std::move(value.value());
            }
            rows.push_back(std::move(row));
            return {};
        },
        [](sqlite3_stmt*, bool) {});
    if (!ran) return ran.error();
    return rows;
}

}  // namespace kinmap::host
