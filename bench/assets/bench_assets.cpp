// Serving an embedded asset (perfect-hash lookup + one-shot Brotli decode) against handing out the
// same bytes already uncompressed from memory (hash map lookup + copy), over every file of the
// real web build, in one run. Prints the per-request times and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "asset_table.hpp"
#include "decode.hpp"
#include "resolve.hpp"

namespace kinmap::assets {
extern const AssetTable embedded_table;
}

namespace {

using namespace kinmap::assets;
using Clock = std::chrono::steady_clock;

volatile std::size_t sink = 0;  // keeps the optimiser from dropping the work

template <class Body>
double seconds_for(int rounds, Body body) {
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r) body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    const AssetTable& table = embedded_table;
    std::vector<std::string> keys;
    std::unordered_map<std::string, std::vector<unsigned char>> plain;
    std::size_t total = 0;
    for (const AssetEntry& entry : table.entries) {
        auto bytes = decompress(table, entry);
        if (!bytes) {
            std::fprintf(stderr, "bench-assets: %s\n", bytes.error().message.c_str());
            return 1;
        }
        keys.emplace_back(entry.key);
        total += bytes->size();
        plain.emplace(std::string(entry.key), std::move(bytes.value()));
    }
    if (keys.empty()) {
        std::fprintf(stderr, "bench-assets: the embedded table is empty (build the web interface first)\n");
        return 1;
    }
    std::sort(keys.begin(), keys.end());
    // Enough rounds for about 200 MB of output per side.
    const int rounds = std::max(3, static_cast<int>(200'000'000 / std::max<std::size_t>(total, 1)));

    const double embedded = seconds_for(rounds, [&] {
        for (const auto& key : keys) {
            auto entry = resolve(table, key);
            auto bytes = decompress(table, **entry);
            sink = sink + bytes->size();
        }
    });
    const double baseline = seconds_for(rounds, [&] {
        for (const auto& key : keys) {
            const auto& bytes = plain.find(key)->second;
            std::vector<unsigned char> copy(bytes);  // the scheme handler hands out its own buffer
            sink = sink + copy.size();
        }
    });
    const double lookups = seconds_for(rounds * 20, [&] {
        for (const auto& key : keys) sink = sink + (table.find(key) != nullptr);
    });
    const double map_lookups = seconds_for(rounds * 20, [&] {
        for (const auto& key : keys) sink = sink + (plain.find(key) != plain.end());
    });

    const double requests = static_cast<double>(rounds) * keys.size();
    std::printf("files: %zu, %zu bytes uncompressed, %d rounds\n", keys.size(), total, rounds);
    std::printf("embedded (lookup + brotli decode): %.2f us/request, %.0f MB/s\n", embedded / requests * 1e6,
                total * rounds / embedded / 1e6);
    std::printf("baseline (uncompressed copy):      %.2f us/request, %.0f MB/s\n", baseline / requests * 1e6,
                total * rounds / baseline / 1e6);
    std::printf("lookup only: perfect hash %.0f ns, std::unordered_map %.0f ns\n", lookups / (requests * 20) * 1e9,
                map_lookups / (requests * 20) * 1e9);
    std::printf("ratio embedded/baseline: %.1f\n", embedded / baseline);
    return 0;
}
