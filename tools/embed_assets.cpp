// Turns the web build folder into the host's embedded asset table.
//
// Usage: embed_assets <build folder> <output folder> [<stem> <function>]
// Writes <stem>.bin (every file Brotli-compressed, back to back), <stem>.S
// (pulls the blob into read-only data with .incbin) and <stem>.cpp (the table
// laid out by the perfect hash of src/shell/asset_hash.h, and the script
// digests that the content security policy needs). The stem defaults to
// "embedded_assets" and the function to "generated_embedded_assets"; the
// tests embed a fixture folder under names of their own.
//
// Digests are taken over the bytes the browser will see: the decompressed
// file for a script, and for an inline script of an HTML page the exact text
// between its start and end tags as it stands in the built page (the front-end
// build may rewrite it, so it is never taken from the source).
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../src/shell/asset_hash.h"

namespace fs = std::filesystem;
using kestrova::shell::asset_hash;
using kestrova::shell::Displacement;
using kestrova::shell::displaced_slot;
using kestrova::shell::KeyHash;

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

// Leaves an unchanged output untouched, so an identical web build does not
// recompile or relink the program.
void write_if_changed(const fs::path& p, const std::string& content) {
    std::error_code ec;
    if (fs::exists(p, ec)) {
        try {
            if (read_file(p) == content) return;
        } catch (const std::exception&) {
        }
    }
    const fs::path tmp = p.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, p);
}

std::string compress(const std::string& raw) {
    std::size_t out_size = BrotliEncoderMaxCompressedSize(raw.size());
    if (out_size == 0) out_size = raw.size() + 1024;
    std::string out(out_size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &out_size,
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

bool is_script(const std::string& key) { return ends_with(key, ".js") || ends_with(key, ".mjs"); }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ci(std::string_view s, std::size_t at, std::string_view word) {
    if (at + word.size() > s.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[at + i]) != word[i]) return false;
    return true;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Reads the attributes of a start tag from `pos` (just after its name) to its
// ">"; answers whether one of them is named src, and moves pos past the tag.
bool tag_has_src(std::string_view html, std::size_t& pos) {
    bool has_src = false;
    while (pos < html.size() && html[pos] != '>') {
        if (is_space(html[pos]) || html[pos] == '/') {
            ++pos;
            continue;
        }
        std::size_t name_start = pos;
        while (pos < html.size() && !is_space(html[pos]) && html[pos] != '=' && html[pos] != '>' && html[pos] != '/')
            ++pos;
        std::string name;
        for (std::size_t i = name_start; i < pos; ++i) name += lower(html[i]);
        if (name == "src") has_src = true;
        while (pos < html.size() && is_space(html[pos])) ++pos;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            while (pos < html.size() && is_space(html[pos])) ++pos;
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                char quote = html[pos++];
                while (pos < html.size() && html[pos] != quote) ++pos;
                if (pos < html.size()) ++pos;
            } else {
                while (pos < html.size() && !is_space(html[pos]) && html[pos] != '>') ++pos;
            }
        }
    }
    if (pos < html.size()) ++pos;  // past '>'
    return has_src;
}

// The text of every script element without a src attribute, in page order.
// Comments are skipped, so a commented-out script gets no digest.
std::vector<std::string> inline_scripts(std::string_view html) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < html.size()) {
        std::size_t lt = html.find('<', pos);
        if (lt == std::string_view::npos) break;
        if (html.compare(lt, 4, "<!--") == 0) {
            std::size_t end = html.find("-->", lt + 4);
            pos = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        if (!starts_with_ci(html, lt + 1, "script") || lt + 7 >= html.size() ||
            !(is_space(html[lt + 7]) || html[lt + 7] == '>' || html[lt + 7] == '/')) {
            pos = lt + 1;
            continue;
        }
        pos = lt + 7;
        bool has_src = tag_has_src(html, pos);
        std::size_t body_start = pos;
        std::size_t end = body_start;
        while ((end = html.find('<', end)) != std::string_view::npos && !starts_with_ci(html, end, "</script"))
            ++end;
        if (end == std::string_view::npos) break;
        if (!has_src) out.emplace_back(html.substr(body_start, end - body_start));
        pos = end + 8;
    }
    return out;
}

std::string cpp_string(std::string_view s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

struct Layout {
    std::uint64_t seed = 0;
    std::vector<Displacement> displacements;
    std::vector<std::size_t> slot_of;  // per asset
};

// Hash and displace: buckets of about five keys, the largest placed first,
// each given the first displacement pair that sends its keys to free slots.
// A seed for which some bucket finds no pair is dropped for the next one.
Layout lay_out(const std::vector<Asset>& assets) {
    const auto n = static_cast<std::uint32_t>(assets.size());
    const std::uint32_t bucket_count = (n + 4) / 5;
    for (std::uint64_t seed = 0;; ++seed) {
        std::vector<KeyHash> hashes;
        for (const auto& a : assets) hashes.push_back(asset_hash(a.key, seed));
        std::vector<std::vector<std::size_t>> buckets(bucket_count);
        for (std::size_t i = 0; i < hashes.size(); ++i) buckets[hashes[i].bucket_part % bucket_count].push_back(i);
        std::vector<std::size_t> order(bucket_count);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t x, std::size_t y) { return buckets[x].size() > buckets[y].size(); });

        Layout layout;
        layout.seed = seed;
        layout.displacements.assign(bucket_count, Displacement{0, 0});
        layout.slot_of.assign(n, 0);
        std::vector<bool> taken(n, false);
        bool placed_all = true;
        for (std::size_t b : order) {
            const auto& keys = buckets[b];
            if (keys.empty()) continue;
            bool placed = false;
            for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
                for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
                    std::vector<std::uint32_t> slots;
                    bool fits = true;
                    for (std::size_t k : keys) {
                        std::uint32_t s = displaced_slot(hashes[k], {d1, d2}, n);
                        if (taken[s] || std::find(slots.begin(), slots.end(), s) != slots.end()) {
                            fits = false;
                            break;
                        }
                        slots.push_back(s);
                    }
                    if (!fits) continue;
                    for (std::size_t i = 0; i < keys.size(); ++i) {
                        taken[slots[i]] = true;
                        layout.slot_of[keys[i]] = slots[i];
                    }
                    layout.displacements[b] = {d1, d2};
                    placed = true;
                }
            }
            if (!placed) {
                placed_all = false;
                break;
            }
        }
        if (placed_all) return layout;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::cerr << "usage: embed_assets <build folder> <output folder> [<stem> <function>]\n";
        return 2;
    }
    if (sodium_init() < 0) return 1;
    const fs::path dist = argv[1];
    const fs::path out_dir = argv[2];
    const std::string stem = argc == 5 ? argv[3] : "embedded_assets";
    const std::string function = argc == 5 ? argv[4] : "generated_embedded_assets";
    try {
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
        if (assets.empty()) {
            std::cerr << "embed_assets: no files in " << dist << "\n";
            return 1;
        }
        std::sort(assets.begin(), assets.end(), [](const Asset& x, const Asset& y) { return x.key < y.key; });
        const Layout layout = lay_out(assets);

        std::string blob;
        std::size_t raw_total = 0;
        for (auto& a : assets) {
            a.offset = blob.size();
            blob += a.compressed;
            raw_total += a.raw.size();
        }
        const fs::path bin_path = fs::absolute(out_dir / (stem + ".bin"));
        write_if_changed(bin_path, blob);

        // The assembler's .incbin is invisible to the build's dependency scan:
        // the blob's digest in the text makes a changed blob a changed source.
        const std::string blob_symbol = "kestrova_" + stem + "_blob";
        std::string asm_text = "/* blob " + sha256_source(blob) + " */\n    .section .rodata\n    .balign 16\n    .global " + blob_symbol + "\n" + blob_symbol +
                               ":\n    .incbin " + cpp_string(bin_path.string()) +
                               "\n    .byte 0\n    .section .note.GNU-stack,\"\",@progbits\n";
        write_if_changed(out_dir / (stem + ".S"), asm_text);

        std::vector<std::string> script_digests;
        std::vector<std::pair<std::string, std::vector<std::string>>> page_digests;
        for (const auto& a : assets) {
            if (is_script(a.key)) script_digests.push_back(sha256_source(a.raw));
            if (ends_with(a.key, ".html")) {
                std::vector<std::string> d;
                for (const auto& s : inline_scripts(a.raw)) d.push_back(sha256_source(s));
                if (!d.empty()) page_digests.emplace_back(a.key, std::move(d));
            }
        }

        std::vector<const Asset*> by_slot(assets.size());
        for (std::size_t i = 0; i < assets.size(); ++i) by_slot[layout.slot_of[i]] = &assets[i];

        std::ostringstream cpp;
        cpp << "// Generated by tools/embed_assets from " << dist.filename().string() << ". Do not edit.\n"
            << "#include \"shell/assets.h\"\n\n"
            << "extern \"C\" const unsigned char " << blob_symbol << "[];\n\n"
            << "namespace kestrova::shell {\nnamespace {\n\n"
            << "const AssetEntry kEntries[] = {\n";
        for (const Asset* a : by_slot)
            cpp << "    {" << cpp_string(a->key) << ", " << blob_symbol << " + " << a->offset << ", "
                << a->compressed.size() << ", " << a->raw.size() << "},\n";
        cpp << "};\n\nconst Displacement kDisplacements[] = {\n";
        for (const auto& d : layout.displacements) cpp << "    {" << d.d1 << "u, " << d.d2 << "u},\n";
        cpp << "};\n\nconst std::string_view kScriptDigests[] = {\n";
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
            << "const EmbeddedAssets& " << function << "() noexcept {\n"
            << "    static const EmbeddedAssets assets{\n"
            << "        AssetTable{kEntries, kDisplacements, " << layout.seed << "ULL},\n"
            << "        CspHashList{std::span(kScriptDigests, " << script_digests.size() << "), std::span(kPages, "
            << page_digests.size() << ")}};\n"
            << "    return assets;\n}\n\n}  // namespace kestrova::shell\n";
        write_if_changed(out_dir / (stem + ".cpp"), cpp.str());
        std::cout << "embed_assets: " << assets.size() << " files, " << blob.size() << " bytes compressed, "
                  << raw_total << " bytes in all\n";
    } catch (const std::exception& e) {
        std::cerr << "embed_assets: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
