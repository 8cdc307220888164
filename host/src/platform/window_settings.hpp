// What the program asks of the window toolkit: the window's configuration and the two services
// the page reaches (the asset scheme and the bridge). Free of toolkit headers, so a second
// platform backend can implement the same interface.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kinmap/result.hpp"

namespace kinmap::platform {

struct WindowSettings {
    std::string application_id;  // reverse-DNS; also the icon name
    std::string label;           // "main"
    std::string title;
    int width = 0, height = 0;          // initial inner size, logical pixels
    int min_width = 0, min_height = 0;  // the window cannot be made smaller
    bool resizable = true;
    bool decorated = true;
    bool developer_tools = false;
    bool automation = false;
    std::string start_url;
    // Persistent website data (local storage, caches). Empty: an ephemeral store, used only
    // when the user has no home folder at all.
    std::optional<std::filesystem::path> website_data_directory;
};

struct SchemeReply {
    std::vector<unsigned char> bytes;
    std::string content_type;
};

// Answers a request of the program's own URL scheme by its path (still percent-encoded).
// Called on the main thread.
using SchemeHandler = std::function<Result<SchemeReply>(std::string_view path)>;

// Runs one bridge message as the page posted it (JSON text naming the command and its arguments)
// and answers JSON text; an error's message is what the page's promise rejects with. Called on
// worker threads, several at once: must be thread safe.
using MessageHandler = std::function<Result<std::string>(std::string_view message)>;

struct HostServices {
    std::string scheme;            // "kinmap"
    SchemeHandler serve;
    std::string message_handler;   // name of the script message handler the bridge posts to
    std::string bridge_script;     // injected at document start, before the page's scripts
    MessageHandler invoke;
};

}  // namespace kinmap::platform
