// The PostgREST query grammar as the official client encodes it (URLSearchParams: '+' for a
// space, percent-encoded punctuation), and malformed input that must fail as a 400.
#include <gtest/gtest.h>

#include "rest_query.hpp"
#include "rest_sql.hpp"
#include "tables.hpp"

using namespace kinmap::cloud;

namespace {

// Renders a parsed filter tree compactly so one string states the expected structure.
std::string render(const FilterNode& node) {
    // A node-level negation becomes a "not." prefix ahead of everything else, so
    // "not.or=(a.eq.1,b.eq.2)" renders as "not.or(a.eq[1],b.eq[2])".
    std::string out = node.negated ? "not." : "";
    if (node.kind == FilterNode::Kind::Leaf) {
        const auto& c = node.condition;
        // Indexed by the integer value of FilterOp, so this list must stay in the same order as
        // the enum's operators, or every rendered operator name shifts.
        static const char* names[] = {"eq", "neq", "gt", "gte", "lt", "lte", "is", "in"};
        // A negated condition renders as ".not." between the column and the operator, which keeps
        // it apart from the node prefix: "strength=not.lt.50" gives "strength.not.lt[50]".
        out += c.column + (c.negated ? ".not." : ".") + names[static_cast<int>(c.op)] + "[";
        if (c.op == FilterOp::In) {
            // In-list values are joined with "|" rather than ",", so a quoted value that holds a
            // comma stays visible: ("a,b",c) renders as [a,b|c].
            for (std::size_t i = 0; i < c.values.size(); ++i) out += (i ? "|" : "") + c.values[i];
        } else {
            out += c.value;
        }
        return out + "]";
    }
    // Any node that is not a leaf is treated as an And or an Or group, and its children are
    // rendered recursively, separated by commas.
    out += node.kind == FilterNode::Kind::And ? "and(" : "or(";
    for (std::size_t i = 0; i < node.children.size(); ++i) out += (i ? "," : "") + render(node.children[i]);
    return out + ")";
}

std::string render_filters(const RestQuery& q) {
    std::string out;
    // Top-level filters, one per query parameter, are joined with " & ". The order, limit and
    // select parameters add nothing here, as the last grammar case shows.
    for (std::size_t i = 0; i < q.filters.size(); ++i) out += (i ? " & " : "") + render(q.filters[i]);
    return out;
}

// query is the raw query string given to parse_rest_query, and expected is what render_filters
// must produce from the parsed result.
struct FilterCase {
    const char* query;
    const char* expected;
};

class FilterGrammar : public testing::TestWithParam<FilterCase> {};

TEST_P(FilterGrammar, ParsesToTheExpectedTree) {
    auto parsed = parse_rest_query(GetParam().query);
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(render_filters(parsed.value()), GetParam().expected);
}

// The cases cover these rules. "+" decodes to a space, while "%2B" decodes to a literal plus. The
// "is" values are case-insensitive. Quoted in-list items may hold commas and parentheses, and a
// backslash escapes a quote inside them. An empty list is allowed. Groups nest, and their
// parentheses and commas may be raw or percent-encoded.
INSTANTIATE_TEST_SUITE_P(
    ClientEncodings, FilterGrammar,
    testing::Values(
        FilterCase{"user_id=eq.u1&deleted_at=is.null", "user_id.eq[u1] & deleted_at.is[null]"},
        FilterCase{"deleted_at=is.NULL&x=is.Not_Null", "deleted_at.is[null] & x.is[not_null]"},
        FilterCase{"name=eq.Ann+Lee", "name.eq[Ann Lee]"},
        FilterCase{"name=eq.a%2Bb", "name.eq[a+b]"},
        FilterCase{"updated_at=gt.2025-01-01T00%3A00%3A00.000Z", "updated_at.gt[2025-01-01T00:00:00.000Z]"},
        FilterCase{"id=in.%28a%2Cb%29", "id.in[a|b]"},
        FilterCase{"id=in.%28%22a%2Cb%22%2C%22c%28d%29%22%2Ce%29", "id.in[a,b|c(d)|e]"},
        FilterCase{"id=in.%28%22say+%5C%22hi%5C%22%22%29", "id.in[say \"hi\"]"},
        FilterCase{"id=in.%28%29", "id.in[]"},
        FilterCase{"strength=not.lt.50", "strength.not.lt[50]"},
        FilterCase{"or=%28updated_at.gt.T%2Cand%28updated_at.eq.T%2Cid.gt.I%29%29",
                   "or(updated_at.gt[T],and(updated_at.eq[T],id.gt[I]))"},
        FilterCase{"or=(name.eq.%22a,b%22,not.and(city.is.null,id.in.(x,y)))",
                   "or(name.eq[a,b],not.and(city.is[null],id.in[x|y]))"},
        FilterCase{"not.or=(a.eq.1,b.eq.2)", "not.or(a.eq[1],b.eq[2])"},
        FilterCase{"updated_at=gt.T&order=updated_at.asc&limit=500", "updated_at.gt[T]"}));

class MalformedQuery : public testing::TestWithParam<const char*> {};

TEST_P(MalformedQuery, FailsAsABadRequest) {
    auto parsed = parse_rest_query(GetParam());
    ASSERT_FALSE(parsed) << GetParam();
    EXPECT_EQ(parsed.error().status, 400);
    EXPECT_FALSE(parsed.error().message.empty());
}

// Each string must fail with status 400 and a message. They cover unsupported operators, a missing
// value, unbalanced quotes and parentheses, empty or trailing-comma groups, a group member with no
// operator, bad order modifiers, non-integer limit and offset, embedded resources, casts, JSON
// paths, an empty select item, an empty column name, and or groups nested eighteen deep.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedQuery,
    testing::Values("name=like.a*", "name=eq", "name=ilike.x", "deleted_at=is.maybe", "id=in.a,b", "id=in.(\"a,b)",
                    "or=(a.eq.1", "or=a.eq.1", "or=()", "or=(a.eq.1,)", "or=(a)", "or=(a.xx.1)",
                    "order=name.sideways", "order=name.asc.desc", "order=.asc", "order=a.asc.nullsfirst.x",
                    "limit=-1", "limit=ten", "offset=1e3", "select=id,contacts(*)", "select=a::text",
                    "select=data->x", "select=id,,name", "=eq.1",
                    "or=(a.eq.1,or(b.eq.1,or(c.eq.1,or(d.eq.1,or(e.eq.1,or(f.eq.1,or(g.eq.1,or(h.eq.1,or(i.eq.1,"
                    "or(j.eq.1,or(k.eq.1,or(l.eq.1,or(m.eq.1,or(n.eq.1,or(o.eq.1,or(p.eq.1,or(q.eq.1,or(r.eq.1))))))))))))))))))"));

// Spaces around unquoted names are dropped, while spaces inside double quotes are kept.
// "when:updated_at" splits into the alias "when" and the column "updated_at".
TEST(SelectGrammar, StripsSpaceOutsideQuotesAndKeepsAliases) {
    auto items = parse_select("contact_id, frequency_days ,\"en abled\",when:updated_at");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 4u);
    EXPECT_EQ((*items)[1].column, "frequency_days");
    EXPECT_EQ((*items)[2].column, "en abled");
    EXPECT_EQ((*items)[3].alias, "when");
    EXPECT_EQ((*items)[3].column, "updated_at");
}

// Each term takes an optional direction and an optional nulls modifier after the column. The bare
// "name" term parses on its own.
TEST(OrderGrammar, SeveralColumnsWithDirectionsAndNulls) {
    auto terms = parse_order("updated_at.asc,id.desc.nullslast,name");
    ASSERT_TRUE(terms);
    ASSERT_EQ(terms->size(), 3u);
    EXPECT_FALSE((*terms)[0].descending);
    EXPECT_TRUE((*terms)[1].descending);
    EXPECT_EQ((*terms)[1].nulls, OrderTerm::Nulls::Last);
    EXPECT_EQ((*terms)[2].column, "name");
}

TEST(QueryToSql, NamesComeOnlyFromTheTableAndValuesAreParameters) {
    const Table& contacts = *find_table("contacts");
    // The name value decodes to a quote-and-semicolon string that looks like SQL. It may only ever
    // reach the database as a bound parameter, never as text in the statement.
    auto q = parse_rest_query("name=eq.x'%3B+DROP+TABLE+contacts%3B--&strength=gte.50&order=strength.desc&limit=5");
    ASSERT_TRUE(q);
    // "me" is the caller's user id. build_where puts a user_id condition ahead of the query's own
    // filters, so params[0] is that id and the two filters follow it.
    auto where = build_where(contacts, q->filters, "me");
    ASSERT_TRUE(where);
    EXPECT_EQ(where->text, "user_id = ? AND name = ? AND strength >= ?");
    ASSERT_EQ(where->params.size(), 3u);
    EXPECT_EQ(where->params[1], "x'; DROP TABLE contacts;--");
    EXPECT_EQ(where->params[2], 50);  // bound as an integer for an integer column
    auto tail = build_order_limit(contacts, *q);
    ASSERT_TRUE(tail);
    // NULLS FIRST appears even though the query named no nulls order, and the limit is a
    // placeholder rather than the literal 5.
    EXPECT_EQ(tail->text, " ORDER BY strength DESC NULLS FIRST LIMIT ?");

    // Each of these is valid grammar, so it parses. It must then be refused with status 400 when
    // checked against the contacts table.
    for (const char* bad : {"password_hash=eq.x", "strength=eq.high", "order=nope.asc", "deleted_at=is.true"}) {
        auto parsed = parse_rest_query(bad);
        ASSERT_TRUE(parsed) << bad;
        auto w = build_where(contacts, parsed->filters, "me");
        auto o = build_order_limit(contacts, *parsed);
        // Either builder may be the one that refuses. The test only requires that at least one of
        // them fails, and it checks the status of the first failure.
        EXPECT_TRUE(!w || !o) << bad;
        const auto& error = !w ? w.error() : o.error();
        EXPECT_EQ(error.status, 400) << bad;
    }
}

}  // namespace
