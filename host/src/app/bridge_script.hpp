// The script injected at document start: the host bridge object and the host flag.
#pragma once

#include <string_view>

namespace kinmap::app {

inline constexpr std::string_view bridge_message_handler = "kinmap";

// window.__KINMAP_HOST__.invoke(cmd, args, options) posts {"cmd", "args"} as JSON text to the
// message handler and resolves with the parsed answer, or rejects with the error text itself
// (WebKit hands the page an Error object; the page is promised the plain string).
inline constexpr std::string_view bridge_script = R"JS((() => {
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kinmap;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const invoke = (cmd, args, options) => {
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (e) {
      return Promise.reject("invalid command arguments: " + (e && e.message ? e.message : String(e)));
    }
    return post(message).then(
      (text) => JSON.parse(text),
      (e) => { throw (e !== null && typeof e === "object" && "message" in e) ? String(e.message) : String(e); });
  };
  window.__KINMAP_HOST__ = Object.freeze({ invoke });
  window.__KINMAP_IS_HOST__ = true;
})();)JS";

}  // namespace kinmap::app
