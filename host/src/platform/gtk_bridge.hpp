// The bridge between the page and the host on WebKitGTK: the injected script and a script message
// handler with reply. Commands run on GLib's worker pool (several may overlap); their answers are
// returned on the main thread, as WebKit requires.
// Thread affinity: main thread only (the command handler itself runs on workers).
#pragma once

#include <webkit/webkit.h>

#include "window_settings.hpp"

namespace kinmap::platform {

void install_bridge(WebKitUserContentManager* manager, const HostServices& services);

}  // namespace kinmap::platform
