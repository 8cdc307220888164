/*
 * Turns one request line into one reply line. It parses the JSON without throwing and checks for
 * an object with a text cmd. It then hands cmd and args to the dispatcher, with an empty object
 * when args is absent. The answer is wrapped in an ok/value or ok/error object. Replies are dumped
 * compactly, with invalid UTF-8 replaced rather than raising an error.
 */
#include "stdio/line_protocol.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "dispatch/dispatcher.hpp"

namespace kinmap::host {
namespace {

using OrderedJson = nlohmann::ordered_json;

std::string reply_text(const OrderedJson& reply) {
    return reply.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string error_reply(const std::string& message) {
    return reply_text(OrderedJson{{"ok", false}, {"error", message}});
}

}  // namespace

std::string answer_request_line(Dispatcher& dispatcher, std::string_view line) noexcept {
    try {
        const auto request = nlohmann::json::parse(line, nullptr, false);
        if (request.is_discarded()) return error_reply("malformed request: the line is not valid JSON");
        if (!request.is_object()) return error_reply("malformed request: expected a JSON object");
        const auto cmd = request.find("cmd");
        if (cmd == request.end() || !cmd->is_string()) return error_reply("malformed request: `cmd` must be text");
        const auto args = request.find("args");
        static const nlohmann::json no_args = nlohmann::json::object();
        auto answer = dispatcher.dispatch_ordered(cmd->get_ref<const std::string&>(), args == request.end() ? no_args : *args);
        if (!answer) return error_reply(answer.error().message);
        OrderedJson reply = {{"ok", true}};
        reply["value"] = std::move(answer.value());
        return reply_text(reply);
    } catch (...) {
        // Fixed text, because building a reply could itself be what threw.
        return R"({"ok":false,"error":"internal error in the stdio bridge"})";
    }
}

}  // namespace kinmap::host
