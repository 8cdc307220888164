// libFuzzer target: any query string must parse or fail with a 400-class error, never crash,
// hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rest_query.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = kinmap::cloud::parse_rest_query(text);
    if (!parsed && (parsed.error().status < 400 || parsed.error().status > 499)) std::abort();
    return 0;
}
