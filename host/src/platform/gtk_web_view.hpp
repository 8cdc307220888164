// The window's web view on WebKitGTK: its own web context with the asset scheme, a persistent
// network session in the host data directory, the bridge and the settings of window "main".
// Thread affinity: main thread only.
#pragma once

#include <gtk/gtk.h>

#include "window_settings.hpp"

namespace kinmap::platform {

// A floating widget, ready to be put into the window; services must outlive it.
GtkWidget* create_web_view(const WindowSettings& settings, const HostServices& services);

}  // namespace kinmap::platform
