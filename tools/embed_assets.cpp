// Turns the web build folder into the host's embedded asset table.
//
// Usage: embed_assets <dist folder> <output folder>
// Writes embedded_assets.bin (every file Brotli-compressed, back to back),
// embedded_assets.S (pulls the blob into read-only data with .incbin) and
// embedded_assets.cpp (the table, a perfect hash over the keys, and the
// script digests that the content security policy needs).
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../src/shell/asset_hash.h"

namespace fs = std::filesystem;
using kestrova::shell::asset_hash;

namespace {

struct Asset {
    std::string key;
    std::string raw;
    std::string compressed;
    std::size_t offset = 0;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string compress(const std::string& raw) {
    std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
    if (out_size == 0) out_size = raw.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               raw.size(), reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
                               reinterpret_cast<uint8_t*>(out.data())))
        throw std::runtime_error("brotli compression failed");
    out.resize(out_size);
    return out;
}

std::string sha256_source(std::string_view text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

bool ends_with(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text between <script ...> and </script> of every script without a src.
std::vector<std::string> inline_scripts(const std::string& html) {
    std::vector<std::string> out;
    static const std::regex open(R"(<script\b([^>]*)>)", std::regex::icase);
    auto begin = std::sregex_iterator(html.begin(), html.end(), open);
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        std::string attrs = (*it)[1].str();
        if (std::regex_search(attrs, std::regex(R"(\bsrc\s*=)", std::regex::icase))) continue;
        std::size_t start = static_cast<std::size_t>(it->position() + it->length());
        std::size_t end = html.find("</script>", start);
        if (end == std::string::npos) continue;
        out.push_back(html.substr(start, end - start));
    }
    return out;
}

std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') { out += '\\'; out += static_cast<char>(c); }
        else if (c < 0x20 || c >= 0x7f) { char buf[8]; std::snprintf(buf, sizeof buf, "\\%03o", c); out += buf; }
        else out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: embed_assets <dist folder> <output folder>\n";
        return 2;
    }
    if (sodium_init() < 0) return 1;
    const fs::path dist = argv[1];
    const fs::path out_dir = argv[2];
    fs::create_directories(out_dir);

    std::vector<Asset> assets;
    for (const auto& e : fs::recursive_directory_iterator(dist)) {
        if (!e.is_regular_file()) continue;
        Asset a;
        a.key = "/" + fs::relative(e.path(), dist).generic_string();
        a.raw = read_file(e.path());
        a.compressed = compress(a.raw);
        assets.push_back(std::move(a));
    }
    std::sort(assets.begin(), assets.end(), [](const Asset& x, const Asset& y) { return x.key < y.key; });
    if (assets.empty()) {
        std::cerr << "embed_assets: no files in " << dist << "\n";
        return 1;
    }

    // Perfect hash: the smallest power-of-two table at least twice the key
    // count, and the first seed that puts every key in a slot of its own.
    std::size_t slot_count = 1;
    while (slot_count < assets.size() * 2) slot_count <<= 1;
    std::uint64_t seed = 0;
    std::vector<std::int32_t> slots;
    for (;; ++seed) {
        slots.assign(slot_count, -1);
        bool ok = true;
        for (std::size_t i = 0; i < assets.size() && ok; ++i) {
            auto s = asset_hash(assets[i].key, seed) & (slot_count - 1);
            if (slots[s] != -1) ok = false;
            else slots[s] = static_cast<std::int32_t>(i);
        }
        if (ok) break;
    }

    std::ofstream bin(out_dir / "embedded_assets.bin", std::ios::binary);
    std::size_t offset = 0;
    for (auto& a : assets) {
        a.offset = offset;
        bin.write(a.compressed.data(), static_cast<std::streamsize>(a.compressed.size()));
        offset += a.compressed.size();
    }
    bin.close();

    std::ofstream asmf(out_dir / "embedded_assets.S");
    asmf << "    .section .rodata\n    .balign 16\n    .global kestrova_embedded_blob\n"
            "kestrova_embedded_blob:\n    .incbin \"" << (out_dir / "embedded_assets.bin").string()
         << "\"\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";
    asmf.close();

    std::vector<std::string> script_digests;
    std::vector<std::pair<std::string, std::vector<std::string>>> page_digests;
    for (const auto& a : assets) {
        if (ends_with(a.key, ".js") || ends_with(a.key, ".mjs")) script_digests.push_back(sha256_source(a.raw));
        if (ends_with(a.key, ".html")) {
            std::vector<std::string> d;
            for (const auto& s : inline_scripts(a.raw)) d.push_back(sha256_source(s));
            if (!d.empty()) page_digests.emplace_back(a.key, std::move(d));
        }
    }

    std::ofstream cpp(out_dir / "embedded_assets.cpp");
    cpp << "// Generated by tools/embed_assets from the web build. Do not edit.\n"
           "#include \"shell/assets.h\"\n\n"
           "extern \"C\" const unsigned char kestrova_embedded_blob[];\n\n"
           "namespace kestrova::shell {\nnamespace {\n\n"
           "const AssetEntry kEntries[] = {\n";
    for (const auto& a : assets)
        cpp << "    {" << cpp_string(a.key) << ", kestrova_embedded_blob + " << a.offset << ", "
            << a.compressed.size() << ", " << a.raw.size() << "},\n";
    cpp << "};\n\nconst std::int32_t kSlots[] = {";
    for (std::size_t i = 0; i < slots.size(); ++i) cpp << (i % 16 ? " " : "\n    ") << slots[i] << ",";
    cpp << "\n};\n\nconst std::string_view kScriptDigests[] = {\n";
    for (const auto& d : script_digests) cpp << "    " << cpp_string(d) << ",\n";
    if (script_digests.empty()) cpp << "    \"\",\n";
    cpp << "};\n\n";
    for (std::size_t i = 0; i < page_digests.size(); ++i) {
        cpp << "const std::string_view kPage" << i << "[] = {\n";
        for (const auto& d : page_digests[i].second) cpp << "    " << cpp_string(d) << ",\n";
        cpp << "};\n";
    }
    cpp << "\nconst PageHashes kPages[] = {\n";
    for (std::size_t i = 0; i < page_digests.size(); ++i)
        cpp << "    {" << cpp_string(page_digests[i].first) << ", kPage" << i << "},\n";
    if (page_digests.empty()) cpp << "    {\"\", {}},\n";
    cpp << "};\n\n}  // namespace\n\n"
           "const EmbeddedAssets& generated_embedded_assets() noexcept {\n"
           "    static const EmbeddedAssets assets{\n"
           "        AssetTable{kEntries, kSlots, " << seed << "ULL},\n"
           "        CspHashList{std::span(kScriptDigests, " << script_digests.size() << "), std::span(kPages, "
        << page_digests.size() << ")}};\n"
           "    return assets;\n}\n\n}  // namespace kestrova::shell\n";
    std::cout << "embed_assets: " << assets.size() << " files, " << offset << " bytes compressed\n";
    return 0;
}
