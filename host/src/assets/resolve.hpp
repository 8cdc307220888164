// Turning a request path of the asset scheme into the table entry that answers it.
// Thread affinity: pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

#include "asset_table.hpp"
#include "kinmap/result.hpp"

namespace kinmap::assets {

// Decodes %XX escapes; an escape that is not two hex digits stays as written. Byte sequences that
// are not valid UTF-8 become U+FFFD, one per maximal invalid subpart.
std::string percent_decode(std::string_view path);

// Replaces invalid UTF-8 with U+FFFD (one per maximal invalid subpart, as most decoders do).
std::string to_valid_utf8(std::string_view bytes);

// Drop one trailing "/", decode, empty -> "/index.html", then try the path, path + ".html",
// path + "/index.html" and finally "/index.html". Fails only when "/index.html" is missing too.
Result<const AssetEntry*> resolve(const AssetTable& table, std::string_view request_path);

}  // namespace kinmap::assets
