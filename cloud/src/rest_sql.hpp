// Turns a parsed query into SQL text and bound values for one table. Names are checked against
// the table's fixed column list; every value becomes a parameter. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "api_error.hpp"
#include "rest_query.hpp"
#include "tables.hpp"

namespace kinmap::cloud {

struct SqlFragment {
    std::string text;
    std::vector<nlohmann::json> params;
};

// "user_id = ? AND (<filters>)": the caller's rows only, whatever the filters say.
ApiResult<SqlFragment> build_where(const Table& table, const std::vector<FilterNode>& filters,
                                   const std::string& caller);
// " ORDER BY ... LIMIT ? OFFSET ?" (empty when the query asks for neither).
ApiResult<SqlFragment> build_order_limit(const Table& table, const RestQuery& query);

// "UPDATE <table> SET a = ?, b = ?" for the members of values, whose names the caller has already
// checked against the table's columns; the WHERE clause is the caller's to add.
SqlFragment build_update(const Table& table, const nlohmann::json& values);

// A filter value (always text in the URL) converted for the column's type.
ApiResult<nlohmann::json> filter_value(const Table& table, const Column& column, const std::string& text);
// A value from a JSON body converted for the column's type (integers as numbers, text as text).
ApiResult<nlohmann::json> body_value(const Table& table, const Column& column, const nlohmann::json& value);

// The select list checked against the table; empty means every column.
ApiResult<std::vector<SelectItem>> resolve_select(const Table& table, const std::vector<SelectItem>& select);
nlohmann::json project(const Table& table, const std::vector<SelectItem>& select, const nlohmann::json& row);

ApiError unknown_column(const Table& table, const std::string& column);

}  // namespace kinmap::cloud
