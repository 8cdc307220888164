// The application context: everything fixed at build time that the window needs (identity,
// window configuration, permission set, embedded asset table).
// Thread affinity: built once on the context thread, then read-only on the main thread.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "asset_table.hpp"
#include "kinmap/result.hpp"
#include "platform/window_settings.hpp"

namespace kinmap::app {

struct AppContext {
    std::string product_name;
    std::string version;
    std::string identifier;
    platform::WindowSettings window;                // window "main"
    std::span<const std::string_view> permissions;  // commands window "main" may invoke
    const assets::AssetTable* assets = nullptr;
};

inline constexpr std::string_view asset_scheme = "kinmap";
inline constexpr std::string_view start_page = "kinmap://localhost/index.html";
inline constexpr std::string_view dev_server_page = "http://localhost:3000/";

Result<AppContext> build_context(const assets::AssetTable& assets);

}  // namespace kinmap::app
