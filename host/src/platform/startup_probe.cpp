/*
 * Prints two wall-clock stamps in milliseconds when built with KINMAP_STARTUP_PROBE: one when a
 * watched view's load finishes, and one when its frame clock next finishes a paint. Each handler
 * disconnects itself, so each stamp prints once. Without the macro, watch_first_frame does
 * nothing.
 */
#include "startup_probe.hpp"

#ifdef KINMAP_STARTUP_PROBE
#include <cstdio>
#include <ctime>
#endif

namespace kinmap::platform {

#ifdef KINMAP_STARTUP_PROBE
namespace {

void print_now(const char* what) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds times 1000 plus the whole milliseconds in the nanoseconds. The line is flushed at
    // once so a reading process gets it without waiting for the buffer.
    std::printf("%s %lld\n", what, static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    std::fflush(stdout);
}

void on_after_paint(GdkFrameClock* clock, gpointer) {
    print_now("kinmap-startup-first-frame-ms");
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
    print_now("kinmap-startup-load-finished-ms");
    // The next frame the window paints is the first one with the finished page in it.
    if (GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(view))) {
        g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
        // Queuing a draw makes sure a paint happens, so after-paint fires even if nothing else on
        // the page changes.
        gtk_widget_queue_draw(GTK_WIDGET(view));
    }
}

}  // namespace

void watch_first_frame(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}
#else
void watch_first_frame(WebKitWebView*) {}
#endif

}  // namespace kinmap::platform
