// The connection pool: separate connections for overlapping calls, its limit, and close waiting
// for connections in use.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "bridge/connection_pool.hpp"
#include "bridge_test_support.hpp"

namespace kinmap::host {
namespace {

using namespace std::chrono_literals;

// Opens pool.db in the temporary folder. A failed open is recorded as a test failure and gives
// null.
std::unique_ptr<ConnectionPool> open_pool(const testing::TempDir& dir, PoolOptions options) {
    auto pool = ConnectionPool::open((dir.path() / "pool.db").string(), options);
    EXPECT_TRUE(pool.ok());
    return pool.ok() ? std::move(pool.value()) : nullptr;
}

TEST(BridgePool, OverlappingLeasesGetSeparateConnectionsUpToTheLimit) {
    testing::TempDir dir;
    // A limit of two makes the third acquire wait, and 200 ms bounds that wait so the test does
    // not hang.
    auto pool = open_pool(dir, {.max_connections = 2, .acquire_timeout = 200ms});
    auto first = pool->acquire();
    auto second = pool->acquire();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value().get(), second.value().get());

    auto third = pool->acquire();
    ASSERT_FALSE(third.ok());
    EXPECT_EQ(third.error().message, "pool timed out while waiting for an open connection");

    // A waiting acquire takes the connection given back.
    sqlite3* given_back = first.value().get();
    // Runs on its own thread because acquire blocks until a connection is free or the timeout
    // passes.
    auto waiter = std::async(std::launch::async, [&] {
        auto lease = pool->acquire();
        return lease.ok() ? lease.value().get() : nullptr;
    });
    { auto returned = std::move(first.value()); }
    EXPECT_EQ(waiter.get(), given_back);
}

TEST(BridgePool, CloseWaitsForLeasesAndRefusesNewOnes) {
    testing::TempDir dir;
    auto pool = open_pool(dir, {});
    auto lease = std::make_optional(std::move(pool->acquire().value()));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        pool->close();
        closed = true;
    });
    // Gives close time to start; it must still be blocked on the held lease.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(closed.load());  // still waiting for the leased connection
    // The pool counts as closed as soon as close starts, even while it waits, so a new acquire is
    // refused at once.
    EXPECT_TRUE(pool->is_closed());
    auto refused = pool->acquire();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message, "attempted to acquire a connection on a closed pool");
    lease.reset();
    closer.join();
    EXPECT_TRUE(closed.load());
}

}  // namespace
}  // namespace kinmap::host
