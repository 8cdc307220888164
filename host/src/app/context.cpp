/*
 * Fills the application context from compile-time identity constants, the main window's permitted
 * commands and fixed window settings. The asset table is kept only by pointer, so it must outlive
 * the context.
 */
#include "context.hpp"

#include "bridge/data_directory.hpp"
#include "dispatch/permissions.hpp"
#include "identity.hpp"

namespace kinmap::app {

Result<AppContext> build_context(const assets::AssetTable& assets) {
    AppContext context;
    context.product_name = host::product_name;
    context.version = host::version;
    context.identifier = host::application_identifier;
    context.permissions = host::main_window_commands();
    context.assets = &assets;

    platform::WindowSettings& w = context.window;
    w.application_id = host::application_identifier;
    w.label = std::string(host::main_window_label);
    w.title = host::product_name;
    w.width = 1280;
    w.height = 820;
    // The minimum size of 940×600 lies below the initial 1280×820, so the window opens resizable
    // in both directions.
    w.min_width = 940;
    w.min_height = 600;
    w.resizable = true;
    w.decorated = true;
    w.developer_tools = false;
#ifdef KINMAP_WEBKIT_AUTOMATION
    w.automation = true;
#endif
#ifdef KINMAP_DEV_SERVER
    // Builds with the dev-server flag load the page from the local development server instead of
    // the embedded asset scheme.
    w.start_url = std::string(dev_server_page);
#else
    w.start_url = std::string(start_page);
#endif
    // The same folder as the database bridge's, so all of the user's data lies in one place.
    w.website_data_directory = host::find_data_directory();
    return context;
}

}  // namespace kinmap::app
