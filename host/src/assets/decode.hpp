// One-shot Brotli decompression of an embedded entry.
// Thread affinity: any thread.
#pragma once

#include <vector>

#include "asset_table.hpp"
#include "kinmap/result.hpp"

namespace kinmap::assets {

Result<std::vector<unsigned char>> decompress(const AssetTable& table, const AssetEntry& entry);

}  // namespace kinmap::assets
