// The embedded asset table, built by the real build-time tool from tests/assets_fixture, and the
// perfect-hash layout behind it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "asset_table.hpp"
#include "decode.hpp"
#include "phf.hpp"
#include "phf_builder.hpp"

namespace kinmap::assets {
extern const AssetTable fixture_table;
}

namespace {

using namespace kinmap::assets;
namespace fs = std::filesystem;

// Reads every regular file under the fixture folder as binary. Each is keyed by its relative path
// with forward slashes and a leading slash, the form find is looked up with; for example
// fonts/a.woff2 under the folder becomes /fonts/a.woff2.
std::map<std::string, std::string> fixture_files() {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::recursive_directory_iterator(KINMAP_FIXTURE_DIR)) {
        if (!item.is_regular_file()) continue;
        std::ifstream in(item.path(), std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        files["/" + fs::relative(item.path(), KINMAP_FIXTURE_DIR).generic_string()] = content.str();
    }
    return files;
}

TEST(AssetTable, EveryFixtureFileIsFoundAndDecodesToItsOwnBytes) {
    const auto files = fixture_files();
    // At least ten files, so the table has enough keys to spread over several buckets.
    ASSERT_GE(files.size(), 10u);
    EXPECT_EQ(fixture_table.entries.size(), files.size());
    EXPECT_EQ(fixture_table.displacements.size(), bucket_count_for(files.size()));
    for (const auto& [key, content] : files) {
        const AssetEntry* entry = fixture_table.find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->key, key);
        auto bytes = decompress(fixture_table, *entry);
        ASSERT_TRUE(bytes.ok()) << key << ": " << bytes.error().message;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content) << key;
    }
}

TEST(AssetTable, KeysSharingABucketAreAllFound) {
    std::map<std::size_t, std::vector<std::string>> buckets;
    for (const auto& [key, content] : fixture_files())
        buckets[bucket_of(hash_key(key, fixture_table.seed), fixture_table.displacements.size())].push_back(key);
    std::size_t shared = 0;
    for (const auto& [bucket, keys] : buckets) {
        if (keys.size() < 2) continue;
        ++shared;
        for (const auto& key : keys) EXPECT_NE(fixture_table.find(key), nullptr) << key;
    }
    EXPECT_GT(shared, 0u) << "the fixture should have buckets with several keys";
}

TEST(AssetTable, MissesAreRejected) {
    // Lookup is exact. The empty string, a key without its leading slash or in another case, one
    // with a trailing slash or space, and one with a doubled slash are all misses.
    for (const char* miss : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/index.html ",
                             "/docs", "/docs/", "/assets/app.js.map", "/assets", "//index.html", "/fonts/face.woff",
                             "/with%20space.txt", "/nothing/here"}) {
        EXPECT_EQ(fixture_table.find(miss), nullptr) << '"' << miss << '"';
    }
}

TEST(AssetTable, CorruptCompressedBytesAreAnErrorNotData) {
    // A hand-built table whose only data is this array. decompress must report the failure by the
    // entry's key instead of returning bytes.
    static const unsigned char garbage[] = {0xff, 0xfe, 0x00, 0x13, 0x37, 0x42};
    static const AssetEntry entry{"/index.html", 0, sizeof garbage, 100};
    const AssetTable table{0, {}, {}, garbage};
    auto bytes = decompress(table, entry);
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().message, "corrupt embedded asset: /index.html");
}

TEST(PerfectHash, EveryKeyLandsInItsOwnSlotWithOneDisplacementPerBucketOfFive) {
    // Sizes around the bucket size of five (1, 5, 6) and larger ones. The expected bucket count is
    // n/5 rounded up, e.g. 677 keys give (677 + 4) / 5 = 136 buckets.
    for (std::size_t n : {1u, 2u, 5u, 6u, 64u, 677u, 3000u}) {
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i)
            keys.push_back("/fonts/noto-sans-sc-" + std::to_string(i) + (i % 2 ? "-400-normal.woff2" : "-700-normal.woff"));
        auto layout = build_phf(keys);
        ASSERT_TRUE(layout.ok()) << n << ": " << layout.error().message;
        ASSERT_EQ(layout->displacements.size(), (n + 4) / 5) << n;
        ASSERT_EQ(layout->slots.size(), n);
        std::set<std::size_t> used(layout->slots.begin(), layout->slots.end());
        EXPECT_EQ(used.size(), n) << "slots must be a permutation of the keys";
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t h = hash_key(keys[i], layout->seed);
            // Walks the lookup path by hand: hash, bucket, that bucket's displacement, then slot.
            // The slot must hold this key's index.
            const std::size_t slot = slot_of(h, layout->displacements[bucket_of(h, layout->displacements.size())], n);
            ASSERT_EQ(layout->slots[slot], i) << keys[i];
        }
    }
    // An empty key list still builds, with no slots.
    EXPECT_EQ(build_phf({})->slots.size(), 0u);
}

TEST(PerfectHash, DuplicateKeysAreRefused) {
    auto layout = build_phf({"/a.js", "/b.js", "/a.js"});
    ASSERT_FALSE(layout.ok());
    EXPECT_EQ(layout.error().message, "duplicate asset key: /a.js");
}

TEST(AssetTable, AnEmptyTableFindsNothing) {
    // A value-initialised table, with empty arrays, must answer null even for a key the fixture
    // has.
    const AssetTable empty{};
    EXPECT_EQ(empty.find("/index.html"), nullptr);
}

}  // namespace
