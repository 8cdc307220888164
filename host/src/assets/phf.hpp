// The hash functions shared by the build-time table generator and the runtime lookup. Both sides
// must agree bit for bit, so they live in one header.
// Thread affinity: pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kinmap::assets {

// Keys fall into buckets of this many on average; each bucket gets one displacement value.
inline constexpr std::size_t keys_per_bucket = 5;

constexpr std::uint64_t mix64(std::uint64_t x) noexcept {
    // splitmix64's finaliser: every input bit affects every output bit.
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// The one hash of a key per lookup: eight bytes at a time (a multiply and a shift each), started
// from the table's key (seed), with one full mix at the end.
inline std::uint64_t hash_key(std::string_view key, std::uint64_t seed) noexcept {
    std::uint64_t h = seed ^ (key.size() * 0x9e3779b97f4a7c15ULL);
    std::size_t at = 0;
    for (; at + 8 <= key.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, key.data() + at, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdULL;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, key.data() + at, key.size() - at);
    return mix64(h ^ tail ^ 0xa0761d6478bd642fULL);
}

// Maps 32 hash bits onto [0, n) with a multiply instead of a division.
constexpr std::size_t reduce(std::uint64_t bits32, std::size_t n) noexcept {
    return static_cast<std::size_t>((bits32 * static_cast<std::uint64_t>(n)) >> 32);
}

constexpr std::size_t bucket_count_for(std::size_t keys) noexcept {
    return (keys + keys_per_bucket - 1) / keys_per_bucket;
}

constexpr std::size_t bucket_of(std::uint64_t hash, std::size_t buckets) noexcept {
    return reduce(hash >> 32, buckets);
}

// Where a key lands once its bucket's displacement is known: a cheap integer mix, not a second
// hash over the key's bytes.
constexpr std::size_t slot_of(std::uint64_t hash, std::uint32_t displacement, std::size_t slots) noexcept {
    return reduce(mix64(hash ^ (displacement * 0x9e3779b97f4a7c15ULL)) >> 32, slots);
}

}  // namespace kinmap::assets
