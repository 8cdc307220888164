// Runs one piece of work on a thread of its own with a given stack size and name, and waits for
// it: the application context is built this way. pthread directly, because std::thread cannot
// choose its stack size.
// Thread affinity: call from any thread; blocks until the work is done.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "kinmap/result.hpp"

namespace kinmap::app {

enum class ThreadFailure { CouldNotCreate = 1, EndedAbnormally = 2 };

// Error code is a ThreadFailure. A body that throws ends the thread abnormally; the exception
// never leaves the thread.
Result<void> run_on_own_thread(std::size_t stack_bytes, const std::string& name, const std::function<void()>& body);

}  // namespace kinmap::app
