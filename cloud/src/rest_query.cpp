/*
 * Turns a PostgREST-style query string into a RestQuery. split_query breaks the string into
 * decoded key/value pairs, and parse_rest_query sends each key to the select, order, limit/offset,
 * on_conflict, columns or filter parser. Filters become FilterNode trees. Or/and values are parsed
 * recursively through parse_logic_at and parse_logic_item, up to kMaxLogicDepth levels deep.
 * split_top_level is the shared tokenizer, so commas and dots inside parentheses or double quotes
 * never split a value. Every parse failure becomes a 400 PGRST100 error that names the part being
 * parsed and echoes the offending text.
 */
#include "rest_query.hpp"

#include <algorithm>
#include <cctype>

namespace kinmap::cloud {

namespace {

// Nesting below the top-level list is counted from 0, and each nested and(/or( adds one. A
// seventeenth nested level is refused, which keeps the recursion bounded.
constexpr int kMaxLogicDepth = 16;

// `what` names the query part and `text` is echoed, so a bad order term gives a message like
// "failed to parse order (x.up)".
ApiError parse_failure(std::string what, std::string_view text, std::string details) {
    return api_error(400, "PGRST100", "failed to parse " + std::move(what) + " (" + std::string(text) + ")",
                     std::move(details));
}

// Returns -1 for any non-hex character, which makes url_decode copy a malformed escape literally.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits on `separator` outside parentheses and double quotes (backslash escapes inside quotes).
// Fails on unbalanced parentheses or an unterminated quote.
std::optional<std::vector<std::string>> split_top_level(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current.push_back(c);
            // An escaped character is copied together with its backslash and never ends the quote,
            // so "a\",b" stays one part. Quote marks and escapes are kept here for unquote to
            // remove later.
            if (c == '\\' && i + 1 < text.size()) {
                current.push_back(text[++i]);
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A ')' with nothing open fails at once, so ")(" is refused even though the count
            // would end at zero.
            if (--depth < 0) return std::nullopt;
        } else if (c == separator && depth == 0) {
            // A separator at depth zero ends the part and is not copied, so "a,(b,c)" gives "a"
            // and "(b,c)". Doubled or trailing separators produce empty parts, which each caller
            // rejects or keeps.
            parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (quoted || depth != 0) return std::nullopt;
    // The last part is always pushed, so empty text yields one empty string rather than an empty
    // vector.
    parts.push_back(std::move(current));
    return parts;
}

bool is_quoted(std::string_view text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

// "\"a\\\"b\"" -> a"b; unquoted text is returned as it is.
std::string unquote(std::string_view text) {
    if (!is_quoted(text)) return std::string(text);
    std::string out;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        // The backslash is dropped and the next character is kept as it is. A backslash just
        // before the closing quote is kept literally.
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out.push_back(text[i]);
    }
    return out;
}

// Whitespace outside double quotes is dropped, so "id, name" becomes "id,name". An escaped
// character inside quotes is copied with its backslash, so an escaped quote does not flip the
// quoted state.
std::string strip_unquoted_space(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) continue;
        out.push_back(c);
        if (quoted && c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
    }
    return out;
}

std::string trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Matching is exact and case-sensitive. Any other word, such as "EQ" or "like", returns nullopt
// and becomes an unknown-operator error.
std::optional<FilterOp> op_from_name(std::string_view name) {
    static const std::pair<std::string_view, FilterOp> ops[] = {
        {"eq", FilterOp::Eq}, {"neq", FilterOp::Neq}, {"gt", FilterOp::Gt}, {"gte", FilterOp::Gte},
        {"lt", FilterOp::Lt}, {"lte", FilterOp::Lte}, {"is", FilterOp::Is}, {"in", FilterOp::In}};
    for (const auto& [text, op] : ops) {
        if (text == name) return op;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_count(std::string_view text) {
    // At most 15 digits keeps the value far below the int64 limit, so the loop cannot overflow.
    // Signs, spaces and an empty value are refused.
    if (text.empty() || text.size() > 15) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Declared ahead because parse_logic_item and parse_logic_at call each other for nested groups.
ApiResult<FilterNode> parse_logic_at(FilterNode::Kind kind, bool negated, std::string_view text, int depth);

// One element of an or/and list: a nested tree or "col.op.value".
ApiResult<FilterNode> parse_logic_item(std::string_view item, int depth) {
    // A "not." prefix counts only before a nested and(/or( group. A leaf is negated after its
    // column, as in "a.not.eq.1", and parse_condition handles that.
    bool negated = false;
    std::string_view rest = item;
    if (rest.rfind("not.", 0) == 0 && (rest.substr(4).rfind("and(", 0) == 0 || rest.substr(4).rfind("or(", 0) == 0)) {
        negated = true;
        rest.remove_prefix(4);
    }
    // substr(3), or substr(2) for or, keeps the opening parenthesis, so parse_logic_at gets
    // "(...)" and checks both ends itself.
    if (rest.rfind("and(", 0) == 0) return parse_logic_at(FilterNode::Kind::And, negated, rest.substr(3), depth + 1);
    if (rest.rfind("or(", 0) == 0) return parse_logic_at(FilterNode::Kind::Or, negated, rest.substr(2), depth + 1);
    // The column is everything before the first dot, so "b.gt.2" gives column "b" and "gt.2". A
    // missing or leading dot fails.
    const auto dot = item.find('.');
    if (dot == std::string_view::npos || dot == 0) {
        return parse_failure("logic tree", item, "expected a column, an operator and a value");
    }
    auto condition = parse_condition(std::string(item.substr(0, dot)), item.substr(dot + 1));
    if (!condition) return condition.error();
    // Inside a tree, a comparison value may be quoted to protect commas, as in a.eq."x,y", so it
    // is unquoted here. In lists are already unquoted, and is values are fixed words.
    if (condition->op != FilterOp::In && condition->op != FilterOp::Is) condition->value = unquote(condition->value);
    FilterNode node;
    node.condition = std::move(condition.value());
    return node;
}

ApiResult<FilterNode> parse_logic_at(FilterNode::Kind kind, bool negated, std::string_view text, int depth) {
    // Checked before any parsing, so overly deep input stops without recursing further.
    if (depth > kMaxLogicDepth) return parse_failure("logic tree", text, "nested too deeply");
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        return parse_failure("logic tree", text, "expected a list in parentheses");
    }
    // The outer parentheses are stripped before splitting, so "()" gives one empty item and fails
    // below.
    auto items = split_top_level(text.substr(1, text.size() - 2), ',');
    if (!items) return parse_failure("logic tree", text, "unbalanced parentheses or quotes");
    FilterNode node;
    node.kind = kind;
    node.negated = negated;
    for (const auto& item : *items) {
        // An empty item, from "(a.eq.1,)" or "()", fails the whole parse instead of being skipped.
        if (item.empty()) return parse_failure("logic tree", text, "empty condition");
        auto child = parse_logic_item(item, depth);
        if (!child) return child.error();
        node.children.push_back(std::move(child.value()));
    }
    return node;
}

}  // namespace

std::string url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() + 0 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> split_query(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        // Empty segments, from "&&" or a trailing '&', are skipped. A segment without '=' gets an
        // empty value.
        if (!part.empty()) {
            const auto eq = part.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(url_decode(part), std::string());
            } else {
                // Only the first '=' splits, so "a=eq.x=y" has the value "eq.x=y". Decoding
                // happens after splitting, so an encoded %26 or %3D never splits.
                pairs.emplace_back(url_decode(part.substr(0, eq)), url_decode(part.substr(eq + 1)));
            }
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return pairs;
}

ApiResult<Condition> parse_condition(std::string column, std::string_view op_and_value) {
    Condition condition;
    condition.column = std::move(column);
    std::string_view rest = op_and_value;
    // The prefix negates the condition itself, so "not.eq.5" is a negated eq.
    if (rest.rfind("not.", 0) == 0) {
        condition.negated = true;
        rest.remove_prefix(4);
    }
    // Only the first dot after the operator name splits, so the value may contain dots: "gt.3.5"
    // gives op gt and value "3.5".
    const auto dot = rest.find('.');
    if (dot == std::string_view::npos) {
        return parse_failure("filter", op_and_value, "expected \"operator.value\"");
    }
    const auto op = op_from_name(rest.substr(0, dot));
    if (!op) return parse_failure("filter", op_and_value, "unknown operator \"" + std::string(rest.substr(0, dot)) + "\"");
    condition.op = *op;
    const std::string_view value = rest.substr(dot + 1);
    if (*op == FilterOp::Is) {
        // Stored lowercased, so "is.NULL" is accepted as "null".
        condition.value = lower(value);
        static const std::string_view allowed[] = {"null", "not_null", "true", "false", "unknown"};
        if (std::find(std::begin(allowed), std::end(allowed), condition.value) == std::end(allowed)) {
            return parse_failure("filter", op_and_value, "is accepts null, not_null, true, false or unknown");
        }
    } else if (*op == FilterOp::In) {
        if (value.size() < 2 || value.front() != '(' || value.back() != ')') {
            return parse_failure("filter", op_and_value, "in expects a list in parentheses");
        }
        const std::string_view inner = value.substr(1, value.size() - 2);
        // "in.()" leaves values empty. Otherwise items are split outside quotes and each one is
        // unquoted, so in.("a,b",c) yields "a,b" and "c".
        if (!inner.empty()) {
            auto items = split_top_level(inner, ',');
            if (!items) return parse_failure("filter", op_and_value, "unbalanced quotes in the list");
            for (const auto& item : *items) condition.values.push_back(unquote(item));
        }
    } else {
        // A top-level comparison value is kept verbatim, quotes included.
        condition.value = std::string(value);
    }
    return condition;
}

ApiResult<FilterNode> parse_logic(FilterNode::Kind kind, bool negated, std::string_view text) {
    return parse_logic_at(kind, negated, text, 0);
}

ApiResult<std::vector<SelectItem>> parse_select(std::string_view text) {
    // An empty list, after whitespace is stripped, means every column.
    const std::string compact = strip_unquoted_space(text);
    std::vector<SelectItem> items;
    if (compact.empty()) return items;
    auto parts = split_top_level(compact, ',');
    if (!parts) return parse_failure("select", text, "unbalanced parentheses or quotes");
    for (const auto& part : *parts) {
        if (part.empty()) return parse_failure("select", text, "empty column name");
        // Checked before the ':' split, so a cast like "a::text" is refused rather than read as an
        // alias.
        if (part.find('(') != std::string::npos || part.find("->") != std::string::npos ||
            part.find("::") != std::string::npos) {
            return parse_failure("select", text, "embedded resources, JSON paths and casts are not supported");
        }
        SelectItem item;
        // A part quoted as a whole stays a column name even if it contains ':'. Otherwise the
        // first ':' splits alias from column, so "n:name" outputs column name under the key n.
        const auto colon = is_quoted(part) ? std::string::npos : part.find(':');
        if (colon != std::string::npos) {
            item.alias = unquote(part.substr(0, colon));
            item.column = unquote(part.substr(colon + 1));
            if (item.alias.empty() || item.column.empty()) return parse_failure("select", text, "empty alias or column");
        } else {
            item.column = unquote(part);
        }
        items.push_back(std::move(item));
    }
    return items;
}

ApiResult<std::vector<OrderTerm>> parse_order(std::string_view text) {
    std::vector<OrderTerm> terms;
    auto parts = split_top_level(text, ',');
    if (!parts) return parse_failure("order", text, "unbalanced parentheses or quotes");
    for (const auto& raw : *parts) {
        // Each term is trimmed and then split on dots outside quotes, so a quoted column name
        // keeps its dots.
        const std::string part = trim(raw);
        auto pieces = split_top_level(part, '.');
        if (!pieces || pieces->empty() || pieces->front().empty() || pieces->size() > 3) {
            return parse_failure("order", text, "expected column[.asc|.desc][.nullsfirst|.nullslast]");
        }
        OrderTerm term;
        term.column = unquote((*pieces)[0]);
        // asc/desc count only as the second piece, and a nulls word is allowed once. So
        // "a.desc.nullslast" and "a.nullsfirst" pass, while "a.nullsfirst.desc" fails.
        for (std::size_t i = 1; i < pieces->size(); ++i) {
            const std::string& word = (*pieces)[i];
            if (i == 1 && word == "asc") term.descending = false;
            else if (i == 1 && word == "desc") term.descending = true;
            else if (word == "nullsfirst" && term.nulls == OrderTerm::Nulls::Default) term.nulls = OrderTerm::Nulls::First;
            else if (word == "nullslast" && term.nulls == OrderTerm::Nulls::Default) term.nulls = OrderTerm::Nulls::Last;
            else return parse_failure("order", text, "unexpected \"" + word + "\"");
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

ApiResult<RestQuery> parse_rest_query(std::string_view query) {
    RestQuery result;
    // Pairs are handled in query order. A repeated select, order, limit, offset or columns key
    // replaces the earlier value, while filters and on_conflict entries accumulate.
    for (auto& [key, value] : split_query(query)) {
        if (key == "select") {
            auto select = parse_select(value);
            if (!select) return select.error();
            result.select = std::move(select.value());
        } else if (key == "order") {
            auto order = parse_order(value);
            if (!order) return order.error();
            result.order = std::move(order.value());
        } else if (key == "limit" || key == "offset") {
            const auto count = parse_count(value);
            // The error names the parameter itself, as in "failed to parse limit (-1)".
            if (!count) return parse_failure(key, value, "expected a non-negative integer");
            (key == "limit" ? result.limit : result.offset) = *count;
        } else if (key == "on_conflict") {
            auto parts = split_top_level(value, ',');
            if (!parts) return parse_failure("on_conflict", value, "unbalanced quotes");
            for (const auto& part : *parts) result.on_conflict.push_back(unquote(trim(part)));
        } else if (key == "columns") {
            auto parts = split_top_level(value, ',');
            if (!parts) return parse_failure("columns", value, "unbalanced quotes");
            std::vector<std::string> columns;
            for (const auto& part : *parts) columns.push_back(unquote(trim(part)));
            result.columns = std::move(columns);
        } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
            const bool negated = key.rfind("not.", 0) == 0;
            // "or" and "not.or" both end in "or" and choose Or, and the other two keys choose And.
            const auto kind = key.ends_with("or") ? FilterNode::Kind::Or : FilterNode::Kind::And;
            auto node = parse_logic(kind, negated, value);
            if (!node) return node.error();
            result.filters.push_back(std::move(node.value()));
        } else {
            // Any other key is a column, e.g. age=gte.18 gives column age, op gte and value "18".
            if (key.empty()) return parse_failure("filter", value, "empty column name");
            auto condition = parse_condition(key, value);
            if (!condition) return condition.error();
            FilterNode node;
            node.condition = std::move(condition.value());
            result.filters.push_back(std::move(node));
        }
    }
    return result;
}

}  // namespace kinmap::cloud
