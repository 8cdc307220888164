// The program's own URL scheme on WebKitGTK: registered secure and CORS-enabled, so that the page
// gets crypto.subtle and localStorage and may fetch from other origins.
// Thread affinity: main thread only.
#pragma once

#include <webkit/webkit.h>

#include "window_settings.hpp"

namespace kinmap::platform {

// services must outlive the context.
void install_scheme(WebKitWebContext* context, const HostServices& services);

}  // namespace kinmap::platform
