// Answers a request of the asset scheme from the embedded table.
// Thread affinity: any thread (the table is immutable).
#pragma once

#include <string_view>

#include "asset_table.hpp"
#include "kinmap/result.hpp"
#include "platform/window_settings.hpp"

namespace kinmap::app {

Result<platform::SchemeReply> serve_asset(const assets::AssetTable& table, std::string_view request_path);

}  // namespace kinmap::app
