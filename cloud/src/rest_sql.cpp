/*
 * Turns a parsed RestQuery into SQLite text with '?' placeholders and a matching list of JSON
 * parameters, checking each filter, order and select column against the Table first. build_where
 * always starts with the caller's user_id and ANDs each filter tree after it. condition_sql and
 * node_sql append parameters in the same order as their placeholders, so the fragment binds
 * positionally. Values are converted by column type: filter_value handles query text and
 * body_value handles request bodies. resolve_select and project shape result rows, and
 * build_update writes the SET list of an UPDATE.
 */
#include "rest_sql.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace kinmap::cloud {

namespace {

ApiError bad_integer(const std::string& text) {
    return api_error(400, "22P02", "invalid input syntax for type integer: \"" + text + "\"");
}

// strtoll sets errno on overflow, and the end pointer must reach the last character, so "12x" and
// out-of-range numbers are refused. Twenty characters fits the most negative 64-bit value.
std::optional<long long> parse_integer(const std::string& text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Only the six comparison operators reach this. Is and in build their own SQL in condition_sql.
const char* comparison(FilterOp op) {
    switch (op) {
    case FilterOp::Eq: return " = ?";
    case FilterOp::Neq: return " <> ?";
    case FilterOp::Gt: return " > ?";
    case FilterOp::Gte: return " >= ?";
    case FilterOp::Lt: return " < ?";
    case FilterOp::Lte: return " <= ?";
    default: return "";
    }
}

ApiResult<std::string> condition_sql(const Table& table, const Condition& condition,
                                     std::vector<nlohmann::json>& params) {
    const Column* column = table.column(condition.column);
    if (!column) return unknown_column(table, condition.column);
    std::string sql;
    switch (condition.op) {
    case FilterOp::Is:
        // unknown is treated like null. is.true and is.false are refused with a type error naming
        // integer or text by the column's type.
        if (condition.value == "null" || condition.value == "unknown") sql = column->name + " IS NULL";
        else if (condition.value == "not_null") sql = column->name + " IS NOT NULL";
        else return api_error(400, "42804", "argument of IS " + condition.value + " must be type boolean, not type " +
                                                (column->type == ColumnType::Integer ? "integer" : "text"));
        break;
    case FilterOp::In:
        // An empty list becomes the constant 0, which SQLite treats as false, so in.() matches no
        // rows and binds no parameters.
        if (condition.values.empty()) {
            sql = "0";
            break;
        }
        sql = column->name + " IN (";
        for (std::size_t i = 0; i < condition.values.size(); ++i) {
            auto value = filter_value(table, *column, condition.values[i]);
            if (!value) return value.error();
            params.push_back(std::move(value.value()));
            // Each item is converted to the column's type and gets one placeholder, e.g. in.(1,2)
            // on an integer column gives "col IN (?, ?)" with params 1 and 2.
            sql += i ? ", ?" : "?";
        }
        sql += ")";
        break;
    default: {
        auto value = filter_value(table, *column, condition.value);
        if (!value) return value.error();
        params.push_back(std::move(value.value()));
        sql = column->name + comparison(condition.op);
    }
    }
    // A "not." prefix wraps the whole condition, so not.in.(1,2) becomes NOT (col IN (?, ?)).
    return condition.negated ? "NOT (" + sql + ")" : sql;
}

ApiResult<std::string> node_sql(const Table& table, const FilterNode& node, std::vector<nlohmann::json>& params) {
    if (node.kind == FilterNode::Kind::Leaf) {
        auto sql = condition_sql(table, node.condition, params);
        if (!sql) return sql.error();
        // A node-level negation is applied on top of any condition-level one.
        return node.negated ? "NOT (" + sql.value() + ")" : sql.value();
    }
    // Children share one pair of parentheses, so or(a.eq.1,b.eq.2) gives (a = ? OR b = ?), and the
    // OR stays grouped under the surrounding ANDs.
    const char* joiner = node.kind == FilterNode::Kind::And ? " AND " : " OR ";
    std::string sql = "(";
    for (std::size_t i = 0; i < node.children.size(); ++i) {
        auto child = node_sql(table, node.children[i], params);
        if (!child) return child.error();
        if (i) sql += joiner;
        sql += child.value();
    }
    sql += ")";
    return node.negated ? "NOT " + sql : sql;
}

}  // namespace

ApiError unknown_column(const Table& table, const std::string& column) {
    return api_error(400, "42703", "column " + table.name + "." + column + " does not exist");
}

ApiResult<nlohmann::json> filter_value(const Table&, const Column& column, const std::string& text) {
    // Text columns take the text unchanged. Integer columns need the whole text to parse, so
    // age=eq.abc fails with 22P02.
    if (column.type == ColumnType::Text) return nlohmann::json(text);
    const auto value = parse_integer(text);
    if (!value) return bad_integer(text);
    return nlohmann::json(*value);
}

// Null is kept for any column type. Integer columns accept whole floats below 9e15 in magnitude
// (3.0 gives 3, 3.5 fails), booleans as 1 or 0, and strings that parse as integers. Objects and
// arrays fail.
ApiResult<nlohmann::json> body_value(const Table& table, const Column& column, const nlohmann::json& value) {
    if (value.is_null()) return nlohmann::json(nullptr);
    if (column.type == ColumnType::Text) {
        if (value.is_string()) return value;
        // Objects and arrays are stored as their JSON text, as Postgres casts json to text.
        return nlohmann::json(value.dump());
    }
    if (value.is_number_integer()) return value;
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.0e15) {
            return nlohmann::json(static_cast<long long>(number));
        }
        return bad_integer(value.dump());
    }
    if (value.is_boolean()) return nlohmann::json(value.get<bool>() ? 1 : 0);
    if (value.is_string()) return filter_value(table, column, value.get<std::string>());
    return bad_integer(value.dump());
}

ApiResult<SqlFragment> build_where(const Table& table, const std::vector<FilterNode>& filters,
                                   const std::string& caller) {
    // The owner check is params[0], and each filter is appended with AND, so filters can only
    // narrow the result to the caller's rows.
    SqlFragment fragment{"user_id = ?", {caller}};
    for (const auto& filter : filters) {
        auto sql = node_sql(table, filter, fragment.params);
        if (!sql) return sql.error();
        fragment.text += " AND " + sql.value();
    }
    return fragment;
}

ApiResult<SqlFragment> build_order_limit(const Table& table, const RestQuery& query) {
    SqlFragment fragment;
    for (std::size_t i = 0; i < query.order.size(); ++i) {
        const auto& term = query.order[i];
        // Only columns the table defines are written into the ORDER BY text.
        if (!table.column(term.column)) return unknown_column(table, term.column);
        fragment.text += i ? ", " : " ORDER BY ";
        fragment.text += term.column + (term.descending ? " DESC" : " ASC");
        // Postgres puts NULLs last ascending and first descending; SQLite does the reverse.
        const bool nulls_first = term.nulls == OrderTerm::Nulls::Default ? term.descending
                                                                         : term.nulls == OrderTerm::Nulls::First;
        fragment.text += nulls_first ? " NULLS FIRST" : " NULLS LAST";
    }
    if (query.limit || query.offset) {
        fragment.text += " LIMIT ?";
        // SQLite accepts OFFSET only after LIMIT, and -1 means no limit, so offset=10 alone gives
        // LIMIT -1 OFFSET 10.
        fragment.params.push_back(query.limit ? *query.limit : -1);
        if (query.offset) {
            fragment.text += " OFFSET ?";
            fragment.params.push_back(*query.offset);
        }
    }
    return fragment;
}

ApiResult<std::vector<SelectItem>> resolve_select(const Table& table, const std::vector<SelectItem>& select) {
    std::vector<SelectItem> resolved;
    for (const auto& item : select) {
        if (item.column == "*") {
            // "*" expands to every table column in table order, with no alias. A column also
            // listed by name then appears twice.
            for (const auto& c : table.columns) resolved.push_back(SelectItem{c.name, {}});
            continue;
        }
        if (!table.column(item.column)) return unknown_column(table, item.column);
        resolved.push_back(item);
    }
    return resolved;
}

nlohmann::json project(const Table& table, const std::vector<SelectItem>& select, const nlohmann::json& row) {
    nlohmann::json out = nlohmann::json::object();
    // With no select list every table column is output. Any column missing from the row is output
    // as null.
    if (select.empty()) {
        for (const auto& c : table.columns) out[c.name] = row.contains(c.name) ? row[c.name] : nullptr;
        return out;
    }
    for (const auto& item : select) {
        // The key is the alias when one is given. Two items with the same key keep the later
        // value.
        out[item.alias.empty() ? item.column : item.alias] = row.contains(item.column) ? row[item.column] : nullptr;
    }
    return out;
}

SqlFragment build_update(const Table& table, const nlohmann::json& values) {
    SqlFragment update{"UPDATE " + table.name + " SET ", {}};
    for (const auto& item : values.items()) {
        // Keys are written in the object's iteration order, each with one parameter in that same
        // order.
        update.text += (update.params.empty() ? "" : ", ") + item.key() + " = ?";
        update.params.push_back(item.value());
    }
    return update;
}

}  // namespace kinmap::cloud
