// Builds the perfect-hash layout for a set of keys (hash and displace): the build-time tool uses it
// to write the table, and the tests use it to check the layout on small key sets.
// Thread affinity: pure function, any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kinmap/result.hpp"

namespace kinmap::assets {

struct PhfLayout {
    std::uint64_t seed = 0;
    std::vector<std::uint32_t> displacements;  // one per bucket
    std::vector<std::size_t> slots;            // slots[i] = index of the key stored in slot i
};

// Fails only for duplicate keys (no seed can separate them).
Result<PhfLayout> build_phf(const std::vector<std::string>& keys, std::uint64_t first_seed = 0x6b696e6d6170ULL);

}  // namespace kinmap::assets
