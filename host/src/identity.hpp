// The application's identity, fixed at build time.
#pragma once

namespace kinmap::host {

inline constexpr const char* product_name = "Kinmap";
inline constexpr const char* version = "0.1.0";
// Reverse-DNS identifier; also the name of the host's data directory.
inline constexpr const char* application_identifier = "app.kinmap.desktop";

}  // namespace kinmap::host
