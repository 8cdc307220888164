// Step 3 of start-up: the application context is built on a thread of its own with an 8 MiB stack
// ("kinmap-context"), and the main thread waits for it.
// Thread affinity: call from the main thread; blocks until the context is built.
#pragma once

#include <cstddef>
#include <functional>

#include "context.hpp"
#include "kinmap/result.hpp"
#include "own_thread.hpp"

namespace kinmap::app {

inline constexpr std::size_t context_stack_bytes = 8 * 1024 * 1024;

// Errors, by code (a ThreadFailure):
//   CouldNotCreate:  "unable to create thread with 8MiB stack"
//   EndedAbnormally: "the generated application context failed during creation: <reason>"
Result<AppContext> build_context_on_own_thread(const std::function<Result<AppContext>()>& build);

}  // namespace kinmap::app
