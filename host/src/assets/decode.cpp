#include "decode.hpp"

#include <brotli/decode.h>

#include <string>

namespace kinmap::assets {

Result<std::vector<unsigned char>> decompress(const AssetTable& table, const AssetEntry& entry) {
    const auto input = table.compressed(entry);
    std::vector<unsigned char> output(entry.size);
    std::size_t decoded = output.size();
    // The table records each file's size, so one call into a buffer of exactly that size suffices.
    const auto status = BrotliDecoderDecompress(input.size(), input.data(), &decoded, output.data());
    if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.size)
        return make_error("corrupt embedded asset: " + std::string(entry.key));
    return output;
}

}  // namespace kinmap::assets
