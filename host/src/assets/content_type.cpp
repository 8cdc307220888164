/*
 * Maps a path's extension to a content type through a small fixed table, falling back to
 * application/octet-stream.
 */
#include "content_type.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace kinmap::assets {

std::string_view content_type_for(std::string_view path) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ico", "image/vnd.microsoft.icon"},
        {"json", "application/json"},
        {"png", "image/png"},
    }};
    // Only the last path segment is searched for a dot, so "/v1.2/app" has no extension and gets
    // application/octet-stream.
    const auto slash = path.rfind('/');
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return "application/octet-stream";
    const auto ext = name.substr(dot + 1);
    for (const auto& [known, type] : types) {
        // Each extension byte is lowered while the table entries are already lower case, so
        // "INDEX.HTML" still matches "html". A name ending in a dot gives an empty extension that
        // matches nothing.
        if (known.size() == ext.size() &&
            std::equal(ext.begin(), ext.end(), known.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            return type;
    }
    return "application/octet-stream";
}

}  // namespace kinmap::assets
