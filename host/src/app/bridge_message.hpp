// Turns one message posted by the page's bridge object into a dispatcher call.
// Thread affinity: any thread (the dispatcher is thread safe).
#pragma once

#include <string>
#include <string_view>

#include "dispatch/dispatcher.hpp"
#include "kinmap/result.hpp"

namespace kinmap::app {

// message: {"cmd": text, "args": object (optional)} as JSON text. Answers the command's result as
// JSON text (select rows keep their column order) or the error text the page receives.
Result<std::string> handle_bridge_message(host::Dispatcher& dispatcher, std::string_view message) noexcept;

}  // namespace kinmap::app
