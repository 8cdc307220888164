// Strict UTF-8 validation (no overlong forms, no surrogates, nothing above U+10FFFF), so a TEXT
// value the page receives is always valid text.
#pragma once

#include <string_view>

namespace kinmap::host {

bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace kinmap::host
