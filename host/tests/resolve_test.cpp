// Answering a request path of the asset scheme: decoding and the order of the lookups.
#include <gtest/gtest.h>

#include "content_type.hpp"
#include "resolve.hpp"

namespace kinmap::assets {
extern const AssetTable fixture_table;
}

namespace {

using namespace kinmap::assets;

TEST(Resolve, RequestPathsFindTheEntryTheRulesName) {
    const struct {
        const char* request;
        const char* served;
    } cases[] = {
        {"", "/index.html"},
        {"/", "/index.html"},
        {"/index.html", "/index.html"},
        {"/index%2Ehtml", "/index.html"},         // escapes are decoded before the lookup
        {"/index%2ehtml", "/index.html"},
        {"/about", "/about.html"},                // + ".html"
        {"/about/", "/about.html"},               // one trailing slash dropped first
        {"/_not-found", "/_not-found.html"},
        {"/docs", "/docs/index.html"},            // + "/index.html"
        {"/docs/", "/docs/index.html"},
        {"/docs//", "/index.html"},               // only one slash is dropped
        {"/nothing/here", "/index.html"},         // three misses fall back to the page
        {"/nothing/here/", "/index.html"},
        {"/assets/app.js", "/assets/app.js"},
        {"/assets/app.js/", "/assets/app.js"},
        {"/with%20space.txt", "/with space.txt"},
        {"/%C3%BCber.txt", "/\xC3\xBC" "ber.txt"},
        {"/\xC3\xBC" "ber.txt", "/\xC3\xBC" "ber.txt"},
        {"/%zz", "/index.html"},                  // bad escapes stay literal and simply miss
        {"/notes.txt%", "/index.html"},
        {"/%FF%FE", "/index.html"},               // invalid UTF-8 becomes U+FFFD, then misses
        {"/about%00", "/index.html"},
    };
    for (const auto& c : cases) {
        auto entry = resolve(fixture_table, c.request);
        ASSERT_TRUE(entry.ok()) << c.request << ": " << entry.error().message;
        EXPECT_EQ((*entry)->key, c.served) << "request " << c.request;
    }
}

TEST(Resolve, OnlyAMissingIndexPageIsAnError) {
    const AssetTable empty{};
    for (const char* request : {"", "/", "/index.html", "/app.js"}) {
        auto entry = resolve(empty, request);
        ASSERT_FALSE(entry.ok()) << request;
        EXPECT_EQ(entry.error().message.rfind("asset not found: ", 0), 0u) << entry.error().message;
    }
}

TEST(PercentDecode, EscapesAndInvalidUtf8) {
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"%41%2f%2F", "A//"},
        {"%zz", "%zz"},
        {"%4", "%4"},
        {"%", "%"},
        {"100%", "100%"},
        {"%%41", "%A"},
        {"%C3%BC", "\xC3\xBC"},
        {"%E4%BA%BA", "\xE4\xBA\xBA"},            // 人
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},     // a four-byte character
        {"%FF", fffd},
        {"a%C3", "a" + fffd},                      // truncated sequence at the end
        {"%E2%82x", fffd + "x"},                   // one replacement per maximal invalid subpart
        {"%C0%AF", fffd + fffd},                   // overlong
        {"%ED%A0%80", fffd + fffd + fffd},         // a surrogate
        {"%F4%90%80%80", fffd + fffd + fffd + fffd},  // beyond U+10FFFF
        {"\xC3(", fffd + "("},                     // raw bytes are checked too
        {std::string("a%00b"), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(ContentType, ByExtension) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-abc.js", "text/javascript"},
        {"/assets/index.CSS", "text/css"},
        {"/logo.svg", "image/svg+xml"},
        {"/_next/data.txt", "text/plain"},
        {"/fonts/inter-latin-400-normal.woff", "font/woff"},
        {"/fonts/inter-latin-400-normal.woff2", "font/woff2"},
        {"/favicon.ico", "image/vnd.microsoft.icon"},
        {"/manifest.json", "application/json"},
        {"/icon.png", "image/png"},
        {"/LICENSE", "application/octet-stream"},
        {"/dir.js/file", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(content_type_for(c.path), c.type) << c.path;
}

}  // namespace
