// The PostgREST query-string grammar the official client sends: select lists, column filters,
// or/and trees, order, limit/offset, on_conflict and columns. Pure parsing, no table knowledge:
// names are checked against the fixed table list later (rest_sql). Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api_error.hpp"

namespace kinmap::cloud {

enum class FilterOp { Eq, Neq, Gt, Gte, Lt, Lte, Is, In };

struct Condition {
    std::string column;
    FilterOp op = FilterOp::Eq;
    bool negated = false;
    std::string value;                // eq..lte: the text; is: null|not_null|true|false|unknown
    std::vector<std::string> values;  // in: the list, quotes removed
};

struct FilterNode {
    enum class Kind { Leaf, And, Or };
    Kind kind = Kind::Leaf;
    bool negated = false;
    Condition condition;              // Leaf
    std::vector<FilterNode> children; // And / Or
};

struct OrderTerm {
    enum class Nulls { Default, First, Last };
    std::string column;
    bool descending = false;
    Nulls nulls = Nulls::Default;
};

struct SelectItem {
    std::string column;  // "*" for every column
    std::string alias;   // output key; empty means the column name
};

struct RestQuery {
    std::vector<SelectItem> select;  // empty: every column
    std::vector<FilterNode> filters; // all ANDed
    std::vector<OrderTerm> order;
    std::optional<std::int64_t> limit;
    std::optional<std::int64_t> offset;
    std::vector<std::string> on_conflict;
    std::optional<std::vector<std::string>> columns;
};

// Percent-decoding with '+' as a space, as URLSearchParams encodes.
std::string url_decode(std::string_view text);
// Splits "a=1&b=2" into decoded pairs, keeping their order.
std::vector<std::pair<std::string, std::string>> split_query(std::string_view query);

ApiResult<RestQuery> parse_rest_query(std::string_view query);

// Parts exposed for the grammar tests.
ApiResult<std::vector<SelectItem>> parse_select(std::string_view text);
ApiResult<std::vector<OrderTerm>> parse_order(std::string_view text);
ApiResult<Condition> parse_condition(std::string column, std::string_view op_and_value);
// `text` is the value of an or=/and= parameter: "(a.eq.1,and(b.gt.2,c.is.null))".
ApiResult<FilterNode> parse_logic(FilterNode::Kind kind, bool negated, std::string_view text);

}  // namespace kinmap::cloud
