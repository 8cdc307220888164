// The stdio bridge's wire form: one JSON request a line,
//   {"cmd": "plugin:sql|load", "args": {"db": "sqlite:kinmap.db"}}
// answered by one line, {"ok": true, "value": <result>} or {"ok": false, "error": "<text>"}.
// Any thread (the dispatcher is).
#pragma once

#include <string>
#include <string_view>

namespace kinmap::host {

class Dispatcher;

// The reply line (without its newline) to one request line. A malformed line gets an error reply.
std::string answer_request_line(Dispatcher& dispatcher, std::string_view line) noexcept;

}  // namespace kinmap::host
