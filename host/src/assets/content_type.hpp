// The content type a served file gets, by its extension.
// Thread affinity: pure function, any thread.
#pragma once

#include <string_view>

namespace kinmap::assets {

std::string_view content_type_for(std::string_view path) noexcept;

}  // namespace kinmap::assets
