// The Phoenix channel protocol of one realtime socket, frames in and frames out, no sockets.
#include <gtest/gtest.h>

#include "realtime_connection.hpp"
#include "timestamp.hpp"

using namespace kinmap::cloud;
using nlohmann::json;

namespace {

// The anon key every connection is built with; one case also sends it as the access token.
constexpr const char* kAnon = "sb_publishable_test";

class RealtimeTest : public testing::Test {
protected:
    JwtKey key{"realtime-test-secret-0123456789abcdef0123456789"};
    // Taken once per test, and passed with offsets to on_text and on_change, so token expiry is
    // measured against a fixed moment.
    std::int64_t now = now_seconds();

    // A negative lifetime gives a token that has already expired.
    std::string token_for(const std::string& user, std::int64_t lifetime = 3600) const {
        return key.sign({{"sub", user}, {"role", "authenticated"}, {"exp", now + lifetime}});
    }
    // A V2 frame is the array [join_ref, ref, topic, event, payload]; the payload carries the
    // postgres_changes bindings and the access token.
    static json join_frame(const std::string& topic, const std::string& token, json bindings) {
        return json::array({"1", "1", topic, "phx_join",
                            {{"config", {{"broadcast", {{"ack", false}, {"self", false}}}, {"postgres_changes", bindings}, {"private", false}}},
                             {"access_token", token}}});
    }
    static json binding(const std::string& table, const std::string& filter, const std::string& event = "*") {
        return {{"event", event}, {"schema", "public"}, {"table", table}, {"filter", filter}};
    }
    // DELETE changes get an empty record and INSERT changes an empty old_record; UPDATE fills both
    // with the same row.
    static ChangeEvent change(const std::string& user, const std::string& table = "contacts", const std::string& type = "INSERT") {
        json row = {{"id", "r1"}, {"user_id", user}, {"strength", 50}};
        return ChangeEvent{table, type, user, "2025-01-01T00:00:00.000Z", type == "DELETE" ? json::object() : row,
                           type == "INSERT" ? json::object() : row};
    }
};

TEST_F(RealtimeTest, JoinRepliesWithIntegerIdsInTheClientsOrderThenDeliversOwnChanges) {
    RealtimeConnection connection(key, kAnon, PhoenixVersion::V2);
    const json bindings = json::array({binding("contacts", "user_id=eq.u1"), binding("rel_categories", "user_id=eq.u1")});
    auto out = connection.on_text(join_frame("realtime:rt-u1", token_for("u1"), bindings).dump(), now);
    ASSERT_GE(out.frames.size(), 1u);
    const json reply = json::parse(out.frames[0]);
    // The reply repeats the join's two refs, "1" and "1".
    EXPECT_EQ(reply[0], "1");
    EXPECT_EQ(reply[1], "1");
    EXPECT_EQ(reply[3], "phx_reply");
    EXPECT_EQ(reply[4]["status"], "ok");
    const json answered = reply[4]["response"]["postgres_changes"];
    ASSERT_EQ(answered.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Each binding gets an integer id, answered in the client's binding order, so entry i
        // matches binding i.
        EXPECT_TRUE(answered[i]["id"].is_number_integer());
        EXPECT_EQ(answered[i]["table"], bindings[i]["table"]);
        EXPECT_EQ(answered[i]["filter"], bindings[i]["filter"]);
        EXPECT_EQ(answered[i]["event"], "*");
    }

    auto frames = connection.on_change(change("u1", "rel_categories", "UPDATE"), now);
    ASSERT_EQ(frames.size(), 1u);
    const json event = json::parse(frames[0]);
    EXPECT_EQ(event[2], "realtime:rt-u1");
    EXPECT_EQ(event[3], "postgres_changes");
    // Only the rel_categories binding, the second one, matches, so the frame carries only its id.
    EXPECT_EQ(event[4]["ids"], json::array({answered[1]["id"]}));
    EXPECT_EQ(event[4]["data"]["type"], "UPDATE");
    EXPECT_TRUE(event[4]["data"]["columns"].is_array());
    EXPECT_EQ(event[4]["data"]["record"]["id"], "r1");

    EXPECT_TRUE(connection.on_change(change("u2"), now).empty()) << "another user's change";
    // e2ee_config is joined to no binding here and is not a realtime table.
    EXPECT_TRUE(connection.on_change(change("u1", "e2ee_config"), now).empty()) << "a table without events";
}

TEST_F(RealtimeTest, NoChangeOfOneUserReachesAnother) {
    struct Case {
        const char* name;
        std::string token;
        std::string filter;
    } cases[] = {
        {"filter naming the victim", token_for("mallory"), "user_id=eq.victim"},
        {"no filter at all", token_for("mallory"), ""},
        {"anonymous key", kAnon, "user_id=eq.victim"},
        {"expired since joining", token_for("victim", 1), "user_id=eq.victim"},
    };
    // Each case joins with a fresh connection and a contacts binding that the code may or may not
    // filter.
    for (const auto& c : cases) {
        RealtimeConnection connection(key, kAnon, PhoenixVersion::V2);
        json b = {{"event", "*"}, {"schema", "public"}, {"table", "contacts"}};
        if (!c.filter.empty()) b["filter"] = c.filter;
        auto out = connection.on_text(join_frame("realtime:x", c.token, json::array({b})).dump(), now);
        ASSERT_FALSE(out.frames.empty()) << c.name;
        // Every join is accepted; the separation between users must happen when changes are
        // delivered.
        EXPECT_EQ(json::parse(out.frames[0])[4]["status"], "ok") << c.name;
        // The change arrives 5 seconds after now, so the token with a one-second lifetime has
        // expired by then.
        EXPECT_TRUE(connection.on_change(change("victim"), now + 5).empty()) << c.name;
    }
}

TEST_F(RealtimeTest, BadTokensAreRefusedAtJoinAndOnUpdate) {
    RealtimeConnection connection(key, kAnon, PhoenixVersion::V2);
    // The token expired 10 seconds before now, so the join is refused and no channel exists.
    auto refused = connection.on_text(join_frame("realtime:a", token_for("u1", -10), json::array({binding("contacts", "")})).dump(), now);
    ASSERT_EQ(refused.frames.size(), 1u);
    EXPECT_EQ(json::parse(refused.frames[0])[4]["status"], "error");
    EXPECT_TRUE(connection.on_change(change("u1"), now).empty());

    connection.on_text(join_frame("realtime:b", token_for("u1"), json::array({binding("contacts", "user_id=eq.u1")})).dump(), now);
    EXPECT_EQ(connection.on_change(change("u1"), now).size(), 1u);
    // Sending a malformed token on an open channel gives a system error frame, then phx_close, and
    // the channel is removed.
    auto update = connection.on_text(json::array({"1", "5", "realtime:b", "access_token", {{"access_token", "bad.token.here"}}}).dump(), now);
    ASSERT_EQ(update.frames.size(), 2u);
    EXPECT_EQ(json::parse(update.frames[0])[3], "system");
    EXPECT_EQ(json::parse(update.frames[0])[4]["status"], "error");
    EXPECT_EQ(json::parse(update.frames[1])[3], "phx_close");
    EXPECT_TRUE(connection.on_change(change("u1"), now).empty()) << "the channel is gone";
}

TEST_F(RealtimeTest, HeartbeatLeaveVersionOneFramesAndGarbage) {
    RealtimeConnection v1(key, kAnon, PhoenixVersion::V1);
    // V1 frames are JSON objects, and the reply repeats the request's ref.
    auto beat = v1.on_text(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"7"})", now);
    ASSERT_EQ(beat.frames.size(), 1u);
    const json reply = json::parse(beat.frames[0]);
    EXPECT_EQ(reply["event"], "phx_reply");
    EXPECT_EQ(reply["ref"], "7");
    EXPECT_EQ(reply["payload"]["status"], "ok");

    RealtimeConnection v2(key, kAnon, PhoenixVersion::V2);
    // 200000 nested brackets must be rejected without a crash and without any reply.
    const std::string deep = R"(["1","1","t","phx_join",)" + std::string(200000, '[') + std::string(200000, ']') + "]";
    EXPECT_TRUE(v2.on_text(deep, now).frames.empty());
    // Garbage may or may not get a reply, but any frame sent back must still be a V2 array.
    for (const char* garbage : {"", "nonsense", "[1,2]", "{\"topic\":1}", "[null,null,5,\"x\",{}]", "[\"1\",\"1\",\"t\",\"phx_join\",[]]"}) {
        auto out = v2.on_text(garbage, now);
        for (const auto& f : out.frames) EXPECT_TRUE(json::parse(f, nullptr, false).is_array()) << garbage;
    }
    v2.on_text(join_frame("realtime:c", token_for("u1"), json::array({binding("contacts", "")})).dump(), now);
    // Leaving gives an ok reply followed by phx_close, after which the channel receives nothing.
    auto leave = v2.on_text(R"(["1","9","realtime:c","phx_leave",{}])", now);
    ASSERT_EQ(leave.frames.size(), 2u);
    EXPECT_EQ(json::parse(leave.frames[0])[4]["status"], "ok");
    EXPECT_EQ(json::parse(leave.frames[1])[3], "phx_close");
    EXPECT_TRUE(v2.on_change(change("u1"), now).empty());
}

TEST_F(RealtimeTest, BindingsThatCannotBeServedFailTheJoin) {
    // An unserved table, an unsupported filter operator, the TRUNCATE event and a non-public
    // schema must each fail the join with a single error reply.
    for (const json& bad : {binding("users", ""), binding("contacts", "user_id=like.x"), binding("contacts", "", "TRUNCATE"),
                            json{{"event", "*"}, {"schema", "auth"}, {"table", "contacts"}}}) {
        RealtimeConnection connection(key, kAnon, PhoenixVersion::V2);
        auto out = connection.on_text(join_frame("realtime:d", token_for("u1"), json::array({bad})).dump(), now);
        ASSERT_EQ(out.frames.size(), 1u) << bad.dump();
        EXPECT_EQ(json::parse(out.frames[0])[4]["status"], "error") << bad.dump();
    }
}

}  // namespace
