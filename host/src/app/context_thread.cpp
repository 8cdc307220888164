/*
 * Runs a context builder on a dedicated 8 MiB thread and carries its result back. A builder error
 * is thrown inside the thread, surfaces as an abnormal end, and is rewritten with a fixed prefix.
 */
#include "context_thread.hpp"

#include <optional>
#include <stdexcept>

namespace kinmap::app {

Result<AppContext> build_context_on_own_thread(const std::function<Result<AppContext>()>& build) {
    std::optional<AppContext> context;
    auto ran = run_on_own_thread(context_stack_bytes, "kinmap-context", [&] {
        auto built = build();
        // Throwing routes the builder's Error through the EndedAbnormally path, which keeps only
        // its message; the builder's own code is dropped.
        if (!built) throw std::runtime_error(built.error().message);
        context = std::move(built.value());
    });
    if (!ran && ran.error().code == int(ThreadFailure::CouldNotCreate))
        return make_error("unable to create thread with 8MiB stack", ran.error().code);
    if (!ran)
        return make_error("the generated application context failed during creation: " + ran.error().message,
                          ran.error().code);
    // context is set whenever ran succeeded, because the thread counts as finished only after the
    // assignment has run.
    return std::move(*context);
}

}  // namespace kinmap::app
