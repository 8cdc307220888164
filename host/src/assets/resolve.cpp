/*
 * Turns a request path into a table entry. A trailing slash is dropped, percent escapes are
 * decoded, and invalid UTF-8 is replaced. The result is tried as a file, as a page with .html, and
 * as a folder's index.html, with /index.html as the final fallback.
 */
#include "resolve.hpp"

#include <array>

namespace kinmap::assets {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start of s, or 0 with `consumed` set to the length of
// the maximal invalid subpart to replace.
std::size_t valid_sequence(std::string_view s, std::size_t& consumed) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(0);
    // consumed starts at 1, so a bad lead byte is replaced alone. It grows with each valid
    // continuation byte, so E2 82 followed by 'A' replaces E2 82 as one unit and keeps the 'A'.
    consumed = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0, C1, F5 to FF and bare continuation bytes 80 to BF are never valid leads, so they reach
    // the final else and are replaced one byte at a time.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // A sequence cut off by the end of input is invalid; consumed already covers the bytes
        // that were seen.
        if (i >= s.size()) return 0;
        const unsigned char c = byte(i);
        const bool ok = i == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        if (!ok) return 0;
        consumed = i + 1;
    }
    return length;
}

}  // namespace

std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t consumed = 0;
        const std::size_t length = valid_sequence(bytes.substr(i), consumed);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(replacement);
            i += consumed;
        }
    }
    return out;
}

std::string percent_decode(std::string_view path) {
    std::string bytes;
    bytes.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        // An escape needs two hex digits after '%'. Anything else, such as "%zz" or a "%4" at the
        // end, is copied literally.
        if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 && hex_value(path[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2])));
            i += 2;
        } else {
            bytes.push_back(path[i]);
        }
    }
    // Decoding can produce any byte sequence, so validation runs afterwards; for example, "%FF"
    // becomes one replacement sequence.
    return to_valid_utf8(bytes);
}

Result<const AssetEntry*> resolve(const AssetTable& table, std::string_view request_path) {
    std::string_view raw = request_path;
    // Only one trailing slash is removed, so "/docs/" tries "/docs", "/docs.html" and
    // "/docs/index.html".
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    std::string path = percent_decode(raw);
    // The root "/" and an empty request both become "/index.html".
    if (path.empty()) path = "/index.html";

    const std::array<std::string, 3> tries{path, path + ".html", path + "/index.html"};
    for (const auto& key : tries)
        if (const AssetEntry* entry = table.find(key)) return entry;
    // Any unknown path falls back to /index.html, so the error is reached only when the table has
    // no /index.html.
    if (const AssetEntry* entry = table.find("/index.html")) return entry;
    return make_error("asset not found: " + path);
}

}  // namespace kinmap::assets
