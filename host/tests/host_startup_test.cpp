// The context thread of start-up: its own thread, an 8 MiB stack, a name, and failures as values.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "app/context_thread.hpp"
#include "app/own_thread.hpp"

namespace {

using kinmap::app::run_on_own_thread;
using kinmap::app::ThreadFailure;

// 8 MiB, that is 8388608 bytes, the stack size requested for the context thread.
constexpr std::size_t eight_mib = 8 * 1024 * 1024;

TEST(ContextThread, RunsOnItsOwnNamedThreadWithTheRequestedStack) {
    const pthread_t caller = pthread_self();
    bool other_thread = false;
    std::size_t stack = 0;
    // Sixteen bytes is the longest thread name Linux stores, terminator included; kinmap-context
    // fits with 14 characters.
    char name[16] = {};
    // The lambda writes locals by reference, and the checks after the call read them, so they rely
    // on run_on_own_thread having finished the body before it returns.
    auto done = run_on_own_thread(eight_mib, "kinmap-context", [&] {
        other_thread = !pthread_equal(pthread_self(), caller);
        pthread_attr_t attr;
        // A failed ASSERT here only leaves the lambda; the failure is still recorded for the test.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        // Touch most of the stack: a thread with a small stack would crash here.
        volatile char deep[6 * 1024 * 1024];
        // The volatile writes at both ends of the 6 MiB array keep the accesses from being
        // optimized away.
        deep[0] = 1;
        deep[sizeof deep - 1] = 1;
    });
    ASSERT_TRUE(done.ok()) << done.error().message;
    EXPECT_TRUE(other_thread);
    // The check allows a stack larger than the one requested.
    EXPECT_GE(stack, eight_mib);
    EXPECT_STREQ(name, "kinmap-context");
}

TEST(ContextThread, FailuresComeBackAsValues) {
    // A thrown exception becomes an EndedAbnormally error carrying the exception's message.
    auto thrown = run_on_own_thread(eight_mib, "kinmap-context", [] { throw std::runtime_error("no window table"); });
    ASSERT_FALSE(thrown.ok());
    EXPECT_EQ(thrown.error().code, int(ThreadFailure::EndedAbnormally));
    EXPECT_EQ(thrown.error().message, "no window table");

    bool ran = false;
    // A 2^62-byte stack cannot be created; the error is CouldNotCreate and the body never runs.
    auto impossible = run_on_own_thread(std::size_t{1} << 62, "kinmap-context", [&] { ran = true; });
    ASSERT_FALSE(impossible.ok());
    EXPECT_EQ(impossible.error().code, int(ThreadFailure::CouldNotCreate));
    EXPECT_FALSE(ran);
}

TEST(ContextThread, BuildsTheWindowConfigurationOnTheContextThread) {
    // An empty table is enough, since the context only keeps its address, as the pointer check
    // below shows.
    const kinmap::assets::AssetTable assets{};
    std::string thread_name;
    auto context = kinmap::app::build_context_on_own_thread([&] {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        thread_name = name;
        return kinmap::app::build_context(assets);
    });
    ASSERT_TRUE(context.ok()) << context.error().message;
    EXPECT_EQ(thread_name, "kinmap-context");
    const auto& w = context->window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.title, "Kinmap");
    EXPECT_EQ(w.application_id, "app.kinmap.desktop");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1280, 820));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(940, 600));
    EXPECT_TRUE(w.resizable && w.decorated);
    EXPECT_FALSE(w.developer_tools);
#ifdef KINMAP_DEV_SERVER
    EXPECT_EQ(w.start_url, "http://localhost:3000/");
#else
    EXPECT_EQ(w.start_url, "kinmap://localhost/index.html");
#endif
    EXPECT_EQ(context->assets, &assets);
    EXPECT_EQ(context->version, "0.1.0");
    EXPECT_EQ(context->permissions.size(), 7u);
}

TEST(ContextThread, AFailedBuildSaysSo) {
    auto context = kinmap::app::build_context_on_own_thread(
        []() -> kinmap::Result<kinmap::app::AppContext> { return kinmap::make_error("no asset table"); });
    ASSERT_FALSE(context.ok());
    EXPECT_EQ(context.error().code, int(ThreadFailure::EndedAbnormally));
    EXPECT_EQ(context.error().message, "the generated application context failed during creation: no asset table");
}

}  // namespace
