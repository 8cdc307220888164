/*
 * Starts a pthread with a chosen stack size and name, joins it at once, and reports how it ended.
 * A Work record on the caller's stack carries the body in and the outcome out. The join before
 * returning keeps that record alive for as long as the thread uses it.
 */
#include "own_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

#include "kinmap/unique_handle.hpp"

namespace kinmap::app {
namespace {

// finished turns true only when the body returns normally. Otherwise failure holds the caught
// exception's text.
struct Work {
    const std::function<void()>* body;
    std::string name;
    bool finished = false;
    std::string failure;
};

// The thread entry point names the thread, runs the body, and turns any exception into failure
// text. No exception leaves the start routine, where it would terminate the process.
void* trampoline(void* data) {
    auto* work = static_cast<Work*>(data);
    // The kernel keeps at most 15 characters of a thread name.
    pthread_setname_np(pthread_self(), work->name.substr(0, 15).c_str());
    try {
        (*work->body)();
        work->finished = true;
    } catch (const std::exception& e) {
        work->failure = e.what();
    } catch (...) {
        work->failure = "unknown exception";
    }
    return nullptr;
}

void destroy_attr(pthread_attr_t* attr) { pthread_attr_destroy(attr); }

}  // namespace

Result<void> run_on_own_thread(std::size_t stack_bytes, const std::string& name, const std::function<void()>& body) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return make_error("cannot prepare thread attributes", int(ThreadFailure::CouldNotCreate));
    // The guard destroys the attributes on every return path, including the early error returns.
    UniqueHandle<pthread_attr_t, destroy_attr> attr_guard(&attr);
    if (int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0)
        return make_error(std::string("invalid stack size: ") + std::strerror(rc), int(ThreadFailure::CouldNotCreate));

    Work work{&body, name, false, {}};
    pthread_t thread;
    if (int rc = pthread_create(&thread, &attr, trampoline, &work); rc != 0)
        return make_error(std::string("cannot create thread: ") + std::strerror(rc), int(ThreadFailure::CouldNotCreate));
    pthread_join(thread, nullptr);
    // A body that threw reports its exception text under EndedAbnormally.
    if (!work.finished) return make_error(work.failure, int(ThreadFailure::EndedAbnormally));
    return {};
}

}  // namespace kinmap::app
