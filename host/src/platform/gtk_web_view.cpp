/*
 * Builds the one web view for the window. It creates a fresh web context with the app's scheme, a
 * network session, settings and a content manager that carries the bridge, then starts loading the
 * configured start URL. Automation support is wired in only when the settings ask for it. The
 * local pointers drop only this function's references on return, and the returned widget is handed
 * to the window.
 */
#include "gtk_web_view.hpp"

#include <webkit/webkit.h>

#include <cstdio>
#include <filesystem>

#include "gobject_ptr.hpp"
#include "gtk_bridge.hpp"
#include "gtk_scheme.hpp"
#include "startup_probe.hpp"

namespace kinmap::platform {
namespace {

GObjectPtr<WebKitNetworkSession> make_session(const WindowSettings& settings) {
    // With a website data directory, site data and cache go to two subfolders of it. Without one,
    // the session is ephemeral and nothing survives a restart.
    if (settings.website_data_directory) {
        const auto data = *settings.website_data_directory / "website-data";
        const auto cache = *settings.website_data_directory / "website-cache";
        return GObjectPtr<WebKitNetworkSession>(webkit_network_session_new(data.c_str(), cache.c_str()));
    }
    std::fprintf(stderr, "kinmap: no home folder was found; website data will not be kept\n");
    return GObjectPtr<WebKitNetworkSession>(webkit_network_session_new_ephemeral());
}

GObjectPtr<WebKitSettings> make_settings(const WindowSettings& settings) {
    GObjectPtr<WebKitSettings> web(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(web.get(), settings.developer_tools);
    // JavaScript is always switched on; only the developer tools follow the settings.
    webkit_settings_set_enable_javascript(web.get(), TRUE);
    return web;
}

// Automation sessions (WebDriver) drive this one window; only built in when the option is on.
void allow_automation(WebKitWebContext* context, GtkWidget* view, const WindowSettings& settings) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // The title is stored on the context and freed with it, because the automation handler
    // receives only the view as its data.
    g_object_set_data_full(G_OBJECT(context), "kinmap-app-name", g_strdup(settings.title.c_str()), g_free);
    g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext* ctx, WebKitAutomationSession* session, gpointer view) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, static_cast<const char*>(g_object_get_data(G_OBJECT(ctx), "kinmap-app-name")));
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        // Every session that asks for a web view gets this same view, so automation drives the
        // existing window rather than opening new ones.
        g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer v) -> WebKitWebView* {
            return WEBKIT_WEB_VIEW(v);
        }), view);
    }), view);
}

}  // namespace

GtkWidget* create_web_view(const WindowSettings& settings, const HostServices& services) {
    GObjectPtr<WebKitWebContext> context(webkit_web_context_new());
    install_scheme(context.get(), services);
    auto session = make_session(settings);
    auto web_settings = make_settings(settings);
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    install_bridge(content.get(), services);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,
                                              "web-context", context.get(),
                                              "network-session", session.get(),
                                              "settings", web_settings.get(),
                                              "user-content-manager", content.get(),
                                              "is-controlled-by-automation", settings.automation ? TRUE : FALSE,
                                              nullptr));
    // This runs after construction because the automation handler needs the finished view.
    if (settings.automation) allow_automation(context.get(), view, settings);
    // The window's minimum inner size is the web view's minimum size.
    gtk_widget_set_size_request(view, settings.min_width, settings.min_height);
    // Set up before load_uri so that it is in place when the first load starts.
    watch_first_frame(WEBKIT_WEB_VIEW(view));
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), settings.start_url.c_str());
    return view;
}

}  // namespace kinmap::platform
