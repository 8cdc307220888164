// The access rules and error answers through route(), without sockets, on a real data file.
#include <gtest/gtest.h>

#include <memory>

#include "auth_service.hpp"
#include "crypto.hpp"
#include "router.hpp"
#include "test_support.hpp"
#include "timestamp.hpp"

using namespace kinmap::cloud;
using nlohmann::json;

namespace {

// Every call sends this as the apikey header, and the RouteContext is built with the same value.
constexpr const char* kKey = "sb_publishable_test";
// Signs and verifies the access tokens for the whole suite. The "other secret" case relies on a
// different secret failing verification.
constexpr const char* kSecret = "route-test-secret-0123456789abcdef0123456789";

struct User {
    std::string id;
    std::string token;
};

class RouteTest : public testing::Test {
protected:
    // Built once for the whole suite, so every test shares one data file, the same two users and
    // the rows that earlier tests left behind. Crypto is set up first, before any key or store is
    // used.
    static void SetUpTestSuite() {
        ASSERT_TRUE(init_crypto());
        s_dir = std::make_unique<testing_support::TempDir>();
        auto store = Store::open(s_dir->file("cloud.db"));
        ASSERT_TRUE(store) << store.error().message;
        s_store = std::move(store.value());
        s_key = std::make_unique<JwtKey>(kSecret);
        s_auth = std::make_unique<AuthService>(*s_store, *s_key, AuthSettings{"http://test/auth/v1"});
        s_context = std::make_unique<RouteContext>(RouteContext{*s_store, *s_auth, *s_key, kKey});
        // Every committed batch of change events is added to s_events. Tests compare its size
        // before and after a request to tell whether anything was reported.
        s_store->set_commit_listener([](const std::vector<ChangeEvent>& events) {
            s_events.insert(s_events.end(), events.begin(), events.end());
        });
        s_alice = sign_up("alice@example.test");
        s_bob = sign_up("bob@example.test");
    }
    // The context goes first because it refers to the auth service, the store and the key. The
    // auth service goes before the store it refers to, and the folder that holds the store's file
    // goes last.
    static void TearDownTestSuite() {
        s_context.reset();
        s_auth.reset();
        s_store.reset();
        s_dir.reset();
    }

    // Builds an HTTP/1.1 request (11) that always carries the apikey and a JSON content type.
    // Extra headers are set last, so they can override those. The request is handed straight to
    // route() with no socket involved.
    static HttpResponse call(http::verb verb, const std::string& target, const std::string& body = {},
                             const std::string& token = {}, std::vector<std::pair<std::string, std::string>> headers = {}) {
        HttpRequest request{verb, target, 11};
        request.set("apikey", kKey);
        if (!token.empty()) request.set(http::field::authorization, "Bearer " + token);
        request.set(http::field::content_type, "application/json");
        for (auto& [name, value] : headers) request.set(name, value);
        request.body() = body;
        // Sets Content-Length to match the body, which the routed handler reads.
        request.prepare_payload();
        return route(request, *s_context);
    }

    // A sign-up that succeeds returns a session object, and the user's id and bearer token are
    // taken from it.
    static User sign_up(const std::string& email) {
        auto response = call(http::verb::post, "/auth/v1/signup", json{{"email", email}, {"password", "secret-password"}}.dump());
        EXPECT_EQ(response.result_int(), 200) << response.body();
        auto session = json::parse(response.body());
        return User{session["user"]["id"], session["access_token"]};
    }

    static json contact(const User& owner, const std::string& id, const std::string& name) {
        return json{{"id", id}, {"user_id", owner.id}, {"name", name}, {"strength", 50}};
    }

    static json rows_of(const User& user, const std::string& table = "contacts") {
        // order=id gives a stable row order, so whole result arrays can be compared with ==
        // between calls.
        auto response = call(http::verb::get, "/rest/v1/" + table + "?select=*&order=id", {}, user.token);
        EXPECT_EQ(response.result_int(), 200) << response.body();
        return json::parse(response.body());
    }

    static inline std::unique_ptr<testing_support::TempDir> s_dir;
    static inline std::unique_ptr<Store> s_store;
    static inline std::unique_ptr<JwtKey> s_key;
    static inline std::unique_ptr<AuthService> s_auth;
    static inline std::unique_ptr<RouteContext> s_context;
    static inline std::vector<ChangeEvent> s_events;
    static inline User s_alice, s_bob;
};

TEST_F(RouteTest, TokensAreCheckedBeforeAnyTableIsTouched) {
    const auto now = now_seconds();
    const json claims = {{"sub", s_alice.id}, {"role", "authenticated"}, {"aud", "authenticated"}, {"exp", now + 600}};
    json expired_claims = claims;
    expired_claims["exp"] = now - 1;
    std::string tampered = s_alice.token;
    // Swaps one character near the end of the token, inside the signature, for 'A' or 'B',
    // whichever differs. The token keeps its three-part shape but no longer verifies.
    tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
    // The error codes tell the causes apart: 42501 for missing credentials or a missing role,
    // PGRST301 for a token that fails verification or parsing, and PGRST303 for an expired token.
    struct Case {
        const char* name;
        std::string token;
        int status;
        const char* code;
    } cases[] = {
        {"none", "", 401, "42501"},
        {"anon key", kKey, 401, "42501"},
        {"tampered signature", tampered, 401, "PGRST301"},
        {"other secret", JwtKey("another-secret-0123456789abcdef0123456789").sign(claims), 401, "PGRST301"},
        {"expired", s_key->sign(expired_claims), 401, "PGRST303"},
        {"no role", s_key->sign(json{{"sub", s_alice.id}, {"exp", now + 600}}), 401, "42501"},
        {"garbage", "not.a.jwt", 401, "PGRST301"},
        {"valid", s_alice.token, 200, ""},
    };
    for (const auto& c : cases) {
        auto response = call(http::verb::get, "/rest/v1/contacts?select=*", {}, c.token);
        EXPECT_EQ(response.result_int(), c.status) << c.name << ": " << response.body();
        if (c.status != 200) EXPECT_EQ(json::parse(response.body())["code"], c.code) << c.name;
    }
    // This request has no apikey header at all and must still be refused with 401.
    HttpRequest no_key{http::verb::get, "/rest/v1/contacts", 11};
    EXPECT_EQ(route(no_key, *s_context).result_int(), 401);
}

TEST_F(RouteTest, AnotherUsersRowsCannotBeReadChangedOrTakenOver) {
    // Alice owns row a-1 before any of Bob's attempts. The snapshot taken next is what every case
    // compares against.
    auto made = call(http::verb::post, "/rest/v1/contacts", contact(s_alice, "a-1", "Ann").dump(), s_alice.token);
    ASSERT_EQ(made.result_int(), 201) << made.body();
    const json before = rows_of(s_alice);
    const std::string upsert_prefer = "resolution=merge-duplicates";
    // Bob's reads, updates and deletes aimed at Alice's row succeed, but only on his own rows, so
    // they match nothing. Any insert or upsert that names her user id or lands on her key is
    // refused with 403.
    struct Case {
        const char* name;
        http::verb verb;
        std::string target;
        std::string body;
        std::string prefer;
        int status;
    } cases[] = {
        {"read by id", http::verb::get, "/rest/v1/contacts?id=eq.a-1", "", "", 200},
        {"update", http::verb::patch, "/rest/v1/contacts?id=eq.a-1", R"({"name":"Bob was here"})", "", 204},
        {"delete", http::verb::delete_, "/rest/v1/contacts?user_id=eq." + s_alice.id, "", "", 204},
        {"insert as alice", http::verb::post, "/rest/v1/contacts", contact(s_alice, "a-2", "X").dump(), "", 403},
        {"insert onto alice's key", http::verb::post, "/rest/v1/contacts", contact(s_bob, "a-1", "X").dump(), "", 403},
        {"upsert onto alice's key", http::verb::post, "/rest/v1/contacts?on_conflict=id",
         json::array({contact(s_bob, "b-new", "New"), contact(s_bob, "a-1", "Mine now")}).dump(), upsert_prefer, 403},
        {"upsert as alice", http::verb::post, "/rest/v1/contacts?on_conflict=id", json::array({contact(s_alice, "a-1", "X")}).dump(),
         upsert_prefer, 403},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers;
        if (!c.prefer.empty()) headers.emplace_back("prefer", c.prefer);
        auto response = call(c.verb, c.target, c.body, s_bob.token, headers);
        EXPECT_EQ(response.result_int(), c.status) << c.name << ": " << response.body();
        // A read that matches none of the caller's own rows returns an empty JSON array.
        if (c.verb == http::verb::get) EXPECT_EQ(response.body(), "[]") << c.name;
        if (c.status == 403) {
            EXPECT_EQ(json::parse(response.body())["message"], "new row violates row-level security policy for table \"contacts\"");
        }
        // This is checked after every case, including the ones that succeed, so a 204 that quietly
        // changed Alice's data would fail here.
        EXPECT_EQ(rows_of(s_alice), before) << c.name;
    }
    // The refused upsert also carried Bob's own b-new row. Finding no rows for Bob shows the whole
    // batch was rejected, not just the offending row.
    EXPECT_EQ(rows_of(s_bob), json::array()) << "the refused multi-row upsert wrote none of its rows";

    // Handing one's own row to another user is refused too.
    ASSERT_EQ(call(http::verb::post, "/rest/v1/contacts", contact(s_bob, "b-1", "B").dump(), s_bob.token).result_int(), 201);
    // Bob owns b-1 but tries to move it to Alice by rewriting user_id, which must be refused.
    auto give = call(http::verb::patch, "/rest/v1/contacts?id=eq.b-1", json{{"user_id", s_alice.id}}.dump(), s_bob.token);
    EXPECT_EQ(give.result_int(), 403);
    EXPECT_EQ(rows_of(s_bob).size(), 1u);
    EXPECT_EQ(rows_of(s_alice), before);
}

TEST_F(RouteTest, BadInputIsA4xxAndWritesNothing) {
    const json before = rows_of(s_alice);
    // Snapshot of the event count, so the test can show that no refused request reported a change.
    const auto events_before = s_events.size();
    // "text for an integer" pairs a valid row with a bad one, so the whole batch must be refused.
    // Only the unknown table gives 404; every other case gives 400.
    struct Case {
        const char* name;
        http::verb verb;
        std::string target;
        std::string body;
        int status;
    } cases[] = {
        {"malformed JSON", http::verb::post, "/rest/v1/contacts", "{\"id\":", 400},
        {"array of numbers", http::verb::post, "/rest/v1/contacts", "[1,2]", 400},
        {"unknown body column", http::verb::post, "/rest/v1/contacts", R"({"id":"z","user_id":"U","nope":1})", 400},
        {"text for an integer", http::verb::post, "/rest/v1/contacts?on_conflict=id",
         json::array({contact(s_alice, "ok-1", "fine"), json{{"id", "ok-2"}, {"user_id", s_alice.id}, {"strength", "high"}}}).dump(), 400},
        {"missing key", http::verb::post, "/rest/v1/contacts", json{{"user_id", s_alice.id}, {"name", "no id"}}.dump(), 400},
        {"unknown conflict target", http::verb::post, "/rest/v1/contacts?on_conflict=name", contact(s_alice, "x", "x").dump(), 400},
        {"unknown filter column", http::verb::patch, "/rest/v1/contacts?nope=eq.1", R"({"name":"x"})", 400},
        {"unknown operator", http::verb::delete_, "/rest/v1/contacts?id=like.a*", "", 400},
        {"order on an expression", http::verb::get, "/rest/v1/contacts?order=random()", "", 400},
        {"unknown table", http::verb::get, "/rest/v1/sessions", "", 404},
        {"patch with an array", http::verb::patch, "/rest/v1/contacts?id=eq.x", "[]", 400},
        // Copying or printing a value nested this deep would recurse past the stack.
        {"deeply nested body", http::verb::post, "/rest/v1/contacts",
         "[{\"notes\":" + std::string(300000, '[') + std::string(300000, ']') + "}]", 400},
        {"deeply nested patch", http::verb::patch, "/rest/v1/contacts?id=eq.x",
         "{\"notes\":" + std::string(300000, '[') + std::string(300000, ']') + "}", 400},
    };
    for (const auto& c : cases) {
        std::string body = c.body;
        // A literal "U" in a case body stands for Alice's id, which is only known at run time. The
        // first occurrence, three characters including its quotes, is swapped for her quoted id.
        const auto pos = body.find("\"U\"");
        if (pos != std::string::npos) body.replace(pos, 3, "\"" + s_alice.id + "\"");
        // Every request carries the merge-duplicates prefer header, even where it has no bearing.
        auto response = call(c.verb, c.target, body, s_alice.token, {{"prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(response.result_int(), c.status) << c.name << ": " << response.body();
        // The third argument turns off exceptions, so a body that is not JSON gives a discarded
        // value and fails the is_object check below.
        auto error = json::parse(response.body(), nullptr, false);
        ASSERT_TRUE(error.is_object()) << c.name;
        EXPECT_TRUE(error["message"].is_string() && !error["message"].get<std::string>().empty()) << c.name;
    }
    EXPECT_EQ(rows_of(s_alice), before);
    EXPECT_EQ(s_events.size(), events_before) << "a refused request sends no realtime event";
}

// The signup metadata nests 300000 arrays, and the refusal must come back as a 400 answer.
TEST_F(RouteTest, DeeplyNestedSignUpMetadataIsRefused) {
    const std::string body = R"({"email":"deep@example.test","password":"secret-password","data":)" +
                             std::string(300000, '[') + std::string(300000, ']') + "}";
    auto response = call(http::verb::post, "/auth/v1/signup", body);
    EXPECT_EQ(response.result_int(), 400) << response.body();
}

TEST_F(RouteTest, UpsertSharesOneStampAndReportsEventsAfterCommit) {
    const auto events_before = s_events.size();
    // The columns parameter is a percent-encoded list of the quoted names id, user_id, name and
    // sort. Any other key in a row, such as color, is not written.
    auto response = call(http::verb::post, "/rest/v1/rel_categories?on_conflict=id&columns=%22id%22%2C%22user_id%22%2C%22name%22%2C%22sort%22",
                         json::array({{{"id", "c-1"}, {"user_id", s_alice.id}, {"name", "A"}, {"sort", 2}, {"color", "ignored"}},
                                      {{"id", "c-2"}, {"user_id", s_alice.id}, {"sort", "3"}}})
                             .dump(),
                         s_alice.token, {{"prefer", "resolution=merge-duplicates, return=representation"}});
    // With return=representation, the 201 body holds the written rows.
    ASSERT_EQ(response.result_int(), 201) << response.body();
    auto rows = json::parse(response.body());
    ASSERT_EQ(rows.size(), 2u);
    // Both rows come from one write, so they share a single updated_at stamp.
    EXPECT_EQ(rows[0]["updated_at"], rows[1]["updated_at"]);
    EXPECT_EQ(rows[0]["color"], nullptr) << "columns= limits what is written";
    EXPECT_EQ(rows[1]["name"], nullptr) << "a key missing from one row is null";
    EXPECT_EQ(rows[1]["sort"], 3) << "integers come back as numbers";
    EXPECT_EQ(rows[1]["preset_key"], "") << "unwritten columns take their defaults";
    // One event per row, and both arrive through the commit listener.
    ASSERT_EQ(s_events.size(), events_before + 2);
    EXPECT_EQ(s_events.back().type, "INSERT");
    EXPECT_EQ(s_events.back().user_id, s_alice.id);
}

TEST_F(RouteTest, CorsAllowsLocalPagesAndTheAppOnly) {
    struct Case {
        const char* origin;
        bool allowed;
    } cases[] = {{"http://localhost:5173", true}, {"http://127.0.0.1:3000", true}, {"kinmap://localhost", true},
                 {"http://localhost", true},      {"https://evil.example", false}, {"http://localhost.evil.example", false},
                 {"http://127.0.0.1:80a", false}, {"null", false}};
    for (const auto& c : cases) {
        HttpRequest preflight{http::verb::options, "/rest/v1/contacts", 11};
        preflight.set(http::field::origin, c.origin);
        preflight.set(http::field::access_control_request_headers, "apikey, authorization, prefer");
        auto response = route(preflight, *s_context);
        // A preflight gets a success status whether or not the origin is allowed. Only the
        // allow-origin header differs.
        EXPECT_LT(response.result_int(), 300) << c.origin;
        const auto allow = response[http::field::access_control_allow_origin];
        EXPECT_EQ(!allow.empty(), c.allowed) << c.origin;
        if (c.allowed) {
            // The exact origin is echoed back rather than a wildcard.
            EXPECT_EQ(allow, c.origin);
            const std::string headers(response[http::field::access_control_allow_headers]);
            // Each of these headers must be listed, because a browser drops a request whose
            // headers are not all allowed.
            for (const char* h : {"apikey", "authorization", "x-client-info", "prefer", "accept-profile", "content-profile",
                                  "x-supabase-api-version", "x-retry-count", "traceparent"}) {
                EXPECT_NE(headers.find(h), std::string::npos) << h;
            }
        }
    }
}

}  // namespace
