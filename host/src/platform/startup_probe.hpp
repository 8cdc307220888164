// Start-up timing for bench/startup: when built with KINMAP_STARTUP_PROBE, prints the wall-clock
// time of the first frame painted after the page finished loading. Otherwise does nothing.
// Thread affinity: main thread only.
#pragma once

#include <webkit/webkit.h>

namespace kinmap::platform {

void watch_first_frame(WebKitWebView* view);

}  // namespace kinmap::platform
