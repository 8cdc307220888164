// The embedded asset table: a static perfect-hash map from a path ("/index.html") to the file's
// Brotli-compressed bytes. Generated at build time by host/tools/embed_assets; nothing is indexed
// at start-up.
// Thread affinity: immutable after constant initialisation, any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kinmap::assets {

struct AssetEntry {
    std::string_view key;            // path from the build root, beginning with "/"
    std::uint64_t offset = 0;        // of the compressed bytes within the table's blob
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;          // of the file before compression
};

struct AssetTable {
    std::uint64_t seed = 0;                           // the table's one hash key
    std::span<const std::uint32_t> displacements;     // one per bucket
    std::span<const AssetEntry> entries;              // indexed by slot
    const unsigned char* blob = nullptr;              // every entry's compressed bytes, back to back

    // One hash, one key comparison. nullptr when the key is not in the table.
    const AssetEntry* find(std::string_view key) const noexcept;

    std::span<const unsigned char> compressed(const AssetEntry& entry) const noexcept {
        return {blob + entry.offset, entry.compressed_size};
    }
};

}  // namespace kinmap::assets
