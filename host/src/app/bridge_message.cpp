/*
 * Parses one bridge message and forwards its command name and its argument object, re-serialised
 * as text, to the dispatcher. Any parse failure or caught exception becomes an Error.
 */
#include "bridge_message.hpp"

#include <nlohmann/json.hpp>

namespace kinmap::app {

Result<std::string> handle_bridge_message(host::Dispatcher& dispatcher, std::string_view message) noexcept {
    try {
        // With allow_exceptions false, bad JSON yields a discarded value instead of throwing. The
        // catch below handles anything that still throws.
        const auto parsed = nlohmann::json::parse(message, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) return make_error("malformed bridge message: not a JSON object");
        const auto cmd = parsed.find("cmd");
        if (cmd == parsed.end() || !cmd->is_string()) return make_error("malformed bridge message: \"cmd\" must be text");
        const auto args = parsed.find("args");
        // A missing or null args becomes an empty object, so {"cmd":"x"} dispatches "x" with "{}".
        const std::string args_text = args == parsed.end() || args->is_null() ? "{}" : args->dump();
        return dispatcher.dispatch_text(cmd->get_ref<const std::string&>(), args_text);
    } catch (const std::exception& e) {
        return make_error(std::string("malformed bridge message: ") + e.what());
    }
}

}  // namespace kinmap::app
