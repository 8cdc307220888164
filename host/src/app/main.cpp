// The kinmap program: the start-up sequence of the desktop host.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/asset_service.hpp"
#include "app/bridge_message.hpp"
#include "app/bridge_script.hpp"
#include "app/context.hpp"
#include "app/context_thread.hpp"
#include "dispatch/dispatcher.hpp"
#include "platform/application.hpp"

namespace kinmap::assets {
extern const AssetTable embedded_table;
}

namespace {

using namespace kinmap;

// Every failure of start-up ends the program with this status.
constexpr int failure_status = 101;

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "kinmap: fatal: %s\n", message.c_str());
    std::exit(failure_status);
}

int run() {
    // 1-2. The database bridge: no migrations, nothing opened in advance.
    std::shared_ptr<host::Dispatcher> dispatcher = host::Dispatcher::create();

    // 3. The application context, on its own thread with an 8 MiB stack.
    auto context = app::build_context_on_own_thread([] { return app::build_context(assets::embedded_table); });
    if (!context) {
        if (context.error().code == int(app::ThreadFailure::CouldNotCreate)) fatal(context.error().message);
        std::fprintf(stderr, "kinmap: %s\n", context.error().message.c_str());
        return failure_status;
    }

    // 4. The window, the scheme and the bridge; the event loop runs until the window is closed.
    const assets::AssetTable* table = context->assets;
    platform::HostServices services{
        std::string(app::asset_scheme),
        [table](std::string_view path) { return app::serve_asset(*table, path); },
        std::string(app::bridge_message_handler),
        std::string(app::bridge_script),
        [dispatcher](std::string_view message) { return app::handle_bridge_message(*dispatcher, message); },
    };
    auto ran = platform::run_application(context->window, services);
    dispatcher->close_all();
    if (!ran) fatal("cannot run the application: " + ran.error().message);
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const std::exception& e) {
        fatal(std::string("cannot run the application: ") + e.what());
    } catch (...) {
        fatal("cannot run the application: unknown error");
    }
}
