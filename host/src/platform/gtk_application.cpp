#include <gtk/gtk.h>

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "gtk_web_view.hpp"

namespace kinmap::platform {
namespace {

struct Launch {
    const WindowSettings* settings;
    const HostServices* services;
    GtkWindow* window = nullptr;
};

void on_activate(GtkApplication* app, gpointer data) noexcept {
    auto* launch = static_cast<Launch*>(data);
    // A second start of the program activates this instance: show the one window again.
    if (launch->window) return gtk_window_present(launch->window);

    const WindowSettings& s = *launch->settings;
    GtkWidget* window = gtk_application_window_new(app);
    launch->window = GTK_WINDOW(window);
    gtk_window_set_title(launch->window, s.title.c_str());
    gtk_window_set_icon_name(launch->window, s.application_id.c_str());
    gtk_window_set_default_size(launch->window, s.width, s.height);
    gtk_window_set_resizable(launch->window, s.resizable);
    gtk_window_set_decorated(launch->window, s.decorated);
    gtk_window_set_child(launch->window, create_web_view(s, *launch->services));
    // No position is given: the system places the window.
    gtk_window_present(launch->window);
}

}  // namespace

Result<void> run_application(const WindowSettings& settings, const HostServices& services) {
    if (!gtk_init_check()) return make_error("the window toolkit could not start (no display available?)");
    GObjectPtr<GtkApplication> app(gtk_application_new(settings.application_id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    Launch launch{&settings, &services};
    g_signal_connect(app.get(), "activate", G_CALLBACK(on_activate), &launch);
    // The program takes no command line: GApplication gets none to parse.
    const int status = g_application_run(G_APPLICATION(app.get()), 0, nullptr);
    if (status != 0) return make_error("the event loop ended with status " + std::to_string(status));
    return {};
}

}  // namespace kinmap::platform
