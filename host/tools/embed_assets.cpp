// Build-time tool: walks a web build folder, Brotli-compresses every file and writes the embedded
// asset table as three files: <name>.cpp (the perfect-hash table), <name>.bin (every compressed
// file back to back) and <name>.S (pulls the .bin into the object with .incbin, so the compiler
// never sees a giant array literal). A file is only rewritten when its content changes, so an
// unchanged folder does not relink the host.
//
// usage: kinmap-embed-assets <input dir> <output dir> <name> <C++ symbol> <brotli quality>
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "phf_builder.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
    std::string key;
    fs::path path;
    std::uint64_t offset = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
};

[[noreturn]] void die(const std::string& message) {
    std::cerr << "kinmap-embed-assets: " << message << "\n";
    std::exit(1);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return std::move(buffer).str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
    std::error_code ec;
    if (fs::exists(path, ec) && fs::file_size(path, ec) == content.size() && read_file(path) == content) return;
    const fs::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(content.data(), static_cast<std::streamsize>(content.size()))) die("cannot write " + temp.string());
    }
    fs::rename(temp, path, ec);
    if (ec) die("cannot replace " + path.string() + ": " + ec.message());
}

BrotliEncoderMode mode_for(const std::string& key) {
    const auto ends_with = [&](std::string_view s) { return key.size() >= s.size() && key.ends_with(s); };
    if (ends_with(".woff") || ends_with(".woff2")) return BROTLI_MODE_FONT;
    if (ends_with(".html") || ends_with(".js") || ends_with(".css") || ends_with(".svg") || ends_with(".txt") ||
        ends_with(".json"))
        return BROTLI_MODE_TEXT;
    return BROTLI_MODE_GENERIC;
}

// Font slices and PNGs are compressed already: above quality 5 Brotli gains under 0.1 % on them
// while taking up to a hundred times longer, which over ~17 MB of fonts dominates the build.
int quality_for(const std::string& key, int quality) {
    const bool packed = key.ends_with(".woff") || key.ends_with(".woff2") || key.ends_with(".png");
    return packed ? std::min(quality, 5) : quality;
}

std::string compress(const std::string& input, int quality, BrotliEncoderMode mode, const std::string& key) {
    std::string output(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, mode, input.size(),
                               reinterpret_cast<const std::uint8_t*>(input.data()), &size,
                               reinterpret_cast<std::uint8_t*>(output.data())))
        die("brotli could not compress " + key);
    output.resize(size);
    return output;
}

// A C++ string literal that holds exactly these bytes. Octal escapes have at most three digits,
// so a following digit can never be swallowed into the escape.
std::string literal(std::string_view bytes) {
    std::string out = "\"";
    char buffer[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\%03o", c);
            out += buffer;
        }
    }
    return out + "\"";
}

// A quoted assembler string for the .incbin path.
std::string asm_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) die("usage: kinmap-embed-assets <input dir> <output dir> <name> <C++ symbol> <brotli quality>");
    const fs::path input_dir = argv[1];
    const fs::path output_dir = argv[2];
    const std::string name = argv[3];
    const std::string symbol = argv[4];
    const int quality = std::atoi(argv[5]);
    if (quality < BROTLI_MIN_QUALITY || quality > BROTLI_MAX_QUALITY) die("brotli quality must be 0 to 11");

    std::vector<File> files;
    std::error_code ec;
    if (fs::is_directory(input_dir, ec)) {
        for (auto it = fs::recursive_directory_iterator(input_dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file()) continue;
            files.push_back(File{"/" + fs::relative(it->path(), input_dir).generic_string(), it->path()});
        }
        if (ec) die("cannot walk " + input_dir.string() + ": " + ec.message());
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

    std::string blob;
    for (auto& file : files) {
        const std::string content = read_file(file.path);
        if (content.size() > 0xffffffffu) die(file.key + " is larger than 4 GiB");
        const std::string packed = compress(content, quality_for(file.key, quality), mode_for(file.key), file.key);
        file.offset = blob.size();
        file.size = static_cast<std::uint32_t>(content.size());
        file.compressed_size = static_cast<std::uint32_t>(packed.size());
        blob += packed;
    }

    std::vector<std::string> keys;
    for (const auto& file : files) keys.push_back(file.key);
    auto layout = kinmap::assets::build_phf(keys);
    if (!layout) die(layout.error().message);

    fs::create_directories(output_dir, ec);
    const fs::path bin_path = fs::absolute(output_dir / (name + ".bin"));
    const std::string blob_symbol = "kinmap_asset_blob_" + name;

    std::ostringstream s;
    s << "// Generated by kinmap-embed-assets from the web build output. Do not edit.\n"
      << "\t.section .rodata." << blob_symbol << ",\"a\"\n"
      << "\t.balign 16\n"
      << "\t.globl " << blob_symbol << "\n"
      << "\t.type " << blob_symbol << ", @object\n"
      << blob_symbol << ":\n"
      << "\t.incbin " << asm_string(bin_path.string()) << "\n"
      << "\t.byte 0\n"  // keeps the symbol valid for an empty table
      << "\t.size " << blob_symbol << ", . - " << blob_symbol << "\n"
      << "\t.section .note.GNU-stack,\"\",@progbits\n";

    std::ostringstream c;
    c << "// Generated by kinmap-embed-assets from the web build output. Do not edit.\n"
      << "// " << files.size() << " entries, " << layout->displacements.size() << " displacements, "
      << blob.size() << " compressed bytes, brotli quality " << quality << " (fonts and images "
      << quality_for(".woff2", quality) << ").\n"
      << "#include \"asset_table.hpp\"\n\n"
      << "extern \"C\" const unsigned char " << blob_symbol << "[];\n\n"
      << "namespace {\n"
      << "using kinmap::assets::AssetEntry;\n"
      << "using namespace std::string_view_literals;\n";
    if (!files.empty()) {
        c << "constexpr std::uint32_t displacements[] = {";
        for (std::size_t i = 0; i < layout->displacements.size(); ++i)
            c << (i % 12 == 0 ? "\n    " : " ") << layout->displacements[i] << "u,";
        c << "\n};\nconstexpr AssetEntry entries[] = {\n";
        for (std::size_t slot : layout->slots) {
            const File& f = files[slot];
            c << "    {" << literal(f.key) << "sv, " << f.offset << "u, " << f.compressed_size << "u, " << f.size
              << "u},\n";
        }
        c << "};\n";
    }
    c << "}  // namespace\n\n";
    // The symbol may be qualified ("kinmap::assets::embedded"): split it into namespace and name.
    const auto split = symbol.rfind("::");
    const std::string ns = split == std::string::npos ? "" : symbol.substr(0, split);
    const std::string var = split == std::string::npos ? symbol : symbol.substr(split + 2);
    if (!ns.empty()) c << "namespace " << ns << " {\n";
    c << "extern const kinmap::assets::AssetTable " << var << ";\n"
      << "const kinmap::assets::AssetTable " << var << "{" << layout->seed << "ull, "
      << (files.empty() ? "{}, {}, " : "displacements, entries, ") << blob_symbol << "};\n";
    if (!ns.empty()) c << "}  // namespace " << ns << "\n";

    write_if_changed(bin_path, blob);
    write_if_changed(output_dir / (name + ".S"), s.str());
    write_if_changed(output_dir / (name + ".cpp"), c.str());
    return 0;
}
