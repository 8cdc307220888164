/*
 * Serves one asset-scheme request. The path is resolved to a table entry and the entry's bytes are
 * decompressed. The reply's content type comes from the entry's key, not the request path.
 */
#include "asset_service.hpp"

#include "content_type.hpp"
#include "decode.hpp"
#include "resolve.hpp"

namespace kinmap::app {

Result<platform::SchemeReply> serve_asset(const assets::AssetTable& table, std::string_view request_path) {
    auto entry = assets::resolve(table, request_path);
    if (!entry) return entry.error();
    auto bytes = assets::decompress(table, **entry);
    if (!bytes) return bytes.error();
    return platform::SchemeReply{std::move(bytes.value()), std::string(assets::content_type_for((*entry)->key))};
}

}  // namespace kinmap::app
