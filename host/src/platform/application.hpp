// The platform's application: creates the window "main" as configured, serves the scheme, wires
// the bridge and runs the event loop until the window is closed.
// Thread affinity: main thread only.
#pragma once

#include "kinmap/result.hpp"
#include "window_settings.hpp"

namespace kinmap::platform {

// Returns when the event loop ends (the window was closed); an error when the toolkit cannot
// start (no display) or the loop ends with a failure.
Result<void> run_application(const WindowSettings& settings, const HostServices& services);

}  // namespace kinmap::platform
