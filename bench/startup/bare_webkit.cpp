// The start-up baseline: a bare WebKitGTK program that opens a 1280 x 820 window and loads the
// same page as the host, served from the folder on disk through a scheme of its own (no
// compression, no bridge, no context thread). It reports the first painted frame with the same
// probe as the host.
// usage: kinmap-bare-webkit <folder holding index.html>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/startup_probe.hpp"

namespace {

std::string root;

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    gchar* data = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_get_contents((root + path).c_str(), &data, &size, &error)) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
    const char* type = path.ends_with(".html") ? "text/html"
                       : path.ends_with(".js") ? "text/javascript"
                       : path.ends_with(".css") ? "text/css"
                                                : "application/octet-stream";
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), type);
    g_object_unref(stream);
}

void activate(GtkApplication* app, gpointer) {
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
    gtk_window_set_child(GTK_WINDOW(window), view);
    kinmap::platform::watch_first_frame(WEBKIT_WEB_VIEW(view));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
    gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        g_printerr("usage: kinmap-bare-webkit <folder holding index.html>\n");
        return 2;
    }
    root = argv[1];
    GtkApplication* app = gtk_application_new("app.kinmap.bench.bare", G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
    const int status = g_application_run(G_APPLICATION(app), 0, nullptr);
    g_object_unref(app);
    return status;
}
