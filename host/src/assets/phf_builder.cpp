/*
 * Searches for a hash-and-displace perfect hash. For one seed, keys are hashed into buckets of
 * about five. Each bucket, largest first, tries displacement values until all its keys land in
 * distinct free slots among n slots, one per key. A seed that leaves some bucket unplaceable is
 * dropped, and the next seed, a fixed step further on, is tried, up to 64 seeds.
 */
#include "phf_builder.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "phf.hpp"

namespace kinmap::assets {
namespace {

// Tries per bucket before giving up on a seed. With as many slots as keys the last, single-key
// buckets need about as many tries as there are keys, so this leaves a wide margin.
constexpr std::uint32_t max_displacement_tries = 1u << 20;
// Together with the per-bucket try limit, this bounds the search at 64 seeds of at most 2^20 tries
// per bucket.
constexpr int max_seeds = 64;

bool try_seed(const std::vector<std::string>& keys, std::uint64_t seed, PhfLayout& layout) {
    const std::size_t n = keys.size();
    const std::size_t bucket_count = bucket_count_for(n);
    std::vector<std::uint64_t> hashes(n);
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i) {
        hashes[i] = hash_key(keys[i], seed);
        // Buckets hold key indices, not keys, so slots can record positions in the caller's key
        // order.
        buckets[bucket_of(hashes[i], bucket_count)].push_back(i);
    }
    // Largest buckets first, while the table is still empty.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    // Descending size places the hardest buckets while few slots are taken. stable_sort keeps
    // equal-size buckets in index order, so the result depends only on the keys and the seed.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::size_t empty = static_cast<std::size_t>(-1);
    std::vector<std::size_t> slots(n, empty);
    std::vector<std::uint32_t> displacements(bucket_count, 0);
    std::vector<std::size_t> chosen;
    for (std::size_t b : order) {
        const auto& members = buckets[b];
        // Since buckets are sorted by size, the first empty one means all later ones are empty too
        // and keep displacement 0.
        if (members.empty()) break;
        bool placed = false;
        for (std::uint32_t d = 0; d < max_displacement_tries && !placed; ++d) {
            chosen.clear();
            placed = true;
            for (std::size_t key : members) {
                const std::size_t slot = slot_of(hashes[key], d, n);
                // chosen catches two keys of the same bucket hitting one slot under the same d.
                // The slots table alone would not show this, since it is written only after the
                // whole bucket fits.
                if (slots[slot] != empty || std::find(chosen.begin(), chosen.end(), slot) != chosen.end()) {
                    placed = false;
                    break;
                }
                chosen.push_back(slot);
            }
            if (placed) {
                // Slots are written only once every member fits, so a failed d leaves no partial
                // placement behind.
                for (std::size_t k = 0; k < members.size(); ++k) slots[chosen[k]] = members[k];
                displacements[b] = d;
            }
        }
        if (!placed) return false;
    }
    layout = PhfLayout{seed, std::move(displacements), std::move(slots)};
    return true;
}

}  // namespace

Result<PhfLayout> build_phf(const std::vector<std::string>& keys, std::uint64_t first_seed) {
    // Duplicates are rejected first because no seed can put two equal keys in different slots.
    std::unordered_set<std::string_view> seen;
    for (const auto& key : keys)
        if (!seen.insert(key).second) return make_error("duplicate asset key: " + key);
    PhfLayout layout;
    // With no keys there are no buckets, so the default layout is returned without any search.
    if (keys.empty()) return layout;
    for (int attempt = 0; attempt < max_seeds; ++attempt) {
        // Seeds step from first_seed by a fixed constant, so attempt 2 uses first_seed plus twice
        // that constant, wrapping modulo 2^64.
        if (try_seed(keys, first_seed + static_cast<std::uint64_t>(attempt) * 0x9e3779b97f4a7c15ULL, layout))
            return layout;
    }
    return make_error("could not find a perfect hash for " + std::to_string(keys.size()) + " keys");
}

}  // namespace kinmap::assets
