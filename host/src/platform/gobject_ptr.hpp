// RAII for GLib/GObject handles, through the shared UniqueHandle template.
// Thread affinity: whatever the owned object allows (GTK and WebKit objects: main thread only).
#pragma once

#include <glib-object.h>

#include "kinmap/unique_handle.hpp"

namespace kinmap::platform {

inline void unref_object(gpointer object) { g_object_unref(object); }
inline void free_error(GError* error) { g_error_free(error); }
inline void free_string(gchar* text) { g_free(text); }
inline void unref_bytes(GBytes* bytes) { g_bytes_unref(bytes); }

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = UniqueHandle<T, unref_object>;
using GErrorPtr = UniqueHandle<GError, free_error>;
using GStringPtr = UniqueHandle<gchar, free_string>;
using GBytesPtr = UniqueHandle<GBytes, unref_bytes>;

// Takes a new reference (for objects borrowed from a signal or a getter).
template <class T>
GObjectPtr<T> ref_object(T* object) {
    return GObjectPtr<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace kinmap::platform
