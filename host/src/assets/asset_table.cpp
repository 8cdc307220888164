/*
 * Perfect-hash lookup. The hash picks a bucket, the bucket's displacement picks a single slot, and
 * comparing that slot's key rejects unknown keys, which also land on some slot.
 */
#include "asset_table.hpp"

#include "phf.hpp"

namespace kinmap::assets {

const AssetEntry* AssetTable::find(std::string_view key) const noexcept {
    if (entries.empty() || displacements.empty()) return nullptr;
    const std::uint64_t hash = hash_key(key, seed);
    const std::uint32_t displacement = displacements[bucket_of(hash, displacements.size())];
    const AssetEntry& entry = entries[slot_of(hash, displacement, entries.size())];
    return entry.key == key ? &entry : nullptr;
}

}  // namespace kinmap::assets
