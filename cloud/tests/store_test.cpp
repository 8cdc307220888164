// The server's write stamps: their form, strict increase, and no step back after a restart.
#include <gtest/gtest.h>

#include <regex>

#include "sql_values.hpp"
#include "store.hpp"
#include "test_support.hpp"
#include "timestamp.hpp"

using namespace kinmap::cloud;

TEST(Timestamp, FormatsUtcWithMilliseconds) {
    EXPECT_EQ(format_timestamp(0), "1970-01-01T00:00:00.000Z");
    // The last three digits of the millisecond count become the fraction: 1734000000123 ends in
    // .123.
    EXPECT_EQ(format_timestamp(1734000000123), "2024-12-12T10:40:00.123Z");
    // Checks that a leap day (29 February 2000) is placed correctly.
    EXPECT_EQ(format_timestamp(951782400007), "2000-02-29T00:00:00.007Z");
}

TEST(StampClock, StrictlyIncreasesWhenTheClockStandsStillOrStepsBack) {
    // next(now) returns now if it is ahead of the last stamp, otherwise the last stamp plus one:
    // 5000, then 5001 when 5000 repeats, 5002 when the time steps back to 4000, and 9000 once time
    // moves ahead again.
    StampClock clock(1000);
    EXPECT_EQ(clock.next(5000), 5000);
    EXPECT_EQ(clock.next(5000), 5001);
    EXPECT_EQ(clock.next(4000), 5002);
    EXPECT_EQ(clock.next(9000), 9000);
}

TEST(Store, StampsSurviveARestartAndFailedWritesDoNotConsumeThem) {
    testing_support::TempDir dir;
    const std::string path = dir.file("cloud.db");
    const std::int64_t future = now_millis() + 3600 * 1000;  // as if the clock stepped back an hour
    {
        auto store = Store::open(path);
        ASSERT_TRUE(store) << store.error().message;
        // Done in its own scope, so the first store is closed before the same file is opened
        // again.
        ASSERT_TRUE((*store)->set_setting("last_stamp", std::to_string(future)));
    }
    auto store = Store::open(path);
    ASSERT_TRUE(store);
    // This write takes a stamp and then fails. Its stamp must not count toward the saved last
    // stamp.
    auto failed = (*store)->write<std::string>([](WriteContext& context) -> kinmap::Result<std::string> {
        (void)context.stamp();
        return kinmap::make_error("refused");
    });
    EXPECT_FALSE(failed);
    std::string previous;
    for (int i = 0; i < 3; ++i) {
        auto stamp = (*store)->write<std::string>([](WriteContext& context) -> kinmap::Result<std::string> {
            return context.stamp();
        });
        ASSERT_TRUE(stamp);
        EXPECT_TRUE(std::regex_match(stamp.value(), std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)")));
        // After reopening, stamps continue from the saved last_stamp even though the real clock is
        // an hour earlier. The first one is future + 1 because the failed write's stamp was not
        // kept.
        if (i == 0) EXPECT_EQ(stamp.value(), format_timestamp(future + 1)) << "the refused write gave its stamp back";
        // A plain string comparison works because the fixed-width format sorts in time order. The
        // empty starting value sorts before any stamp.
        EXPECT_GT(stamp.value(), previous);
        previous = stamp.value();
    }
}
