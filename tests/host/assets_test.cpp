// The embed tool run on the fixture site (tests/host/fixtures/site): every
// file is in the table under its path and comes back byte for byte, and the
// policy digests match a SHA-256 computed here by another library (GLib).
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_site.h"
#include "shell/assets.h"

namespace kestrova::shell {
const EmbeddedAssets& fixture_embedded_assets() noexcept;
}

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

using kestrova::test::digest_source;
using kestrova::test::kSite;
using kestrova::test::read;

std::map<std::string, fs::path> site_files() {
    std::map<std::string, fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(kSite))
        if (e.is_regular_file()) files["/" + fs::relative(e.path(), kSite).generic_string()] = e.path();
    return files;
}

TEST(EmbeddedTable, every_file_of_the_site_is_found_under_its_path_and_decompresses_to_its_bytes) {
    const AssetTable& table = fixture_embedded_assets().table;
    const auto files = site_files();
    ASSERT_EQ(table.entries.size(), files.size());
    for (const auto& [key, path] : files) {
        const AssetEntry* entry = table.find(key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(entry->path, key);
        auto bytes = table.get(key);
        ASSERT_TRUE(bytes.has_value()) << key;
        EXPECT_EQ(*bytes, read(path)) << key;
        // The lookup normalises a key given without its leading "/".
        EXPECT_EQ(table.get(key.substr(1)), bytes) << key;
    }
}

TEST(EmbeddedTable, a_key_that_is_not_in_the_table_is_not_found) {
    const AssetTable& table = fixture_embedded_assets().table;
    for (std::string_view key : {"/missing.js", "/index.htm", "/index.html/", "/INDEX.HTML", "/", "",
                                 "index.html", "/assets", "/assets/app-1a2b3c4d.js.map", "/../index.html"}) {
        EXPECT_EQ(table.find(key), nullptr) << key;
    }
    EXPECT_FALSE(table.get("/missing.js").has_value());
}

TEST(EmbeddedTable, each_script_file_has_the_digest_of_its_bytes) {
    const CspHashList& hashes = fixture_embedded_assets().hashes;
    std::multiset<std::string> expected;
    for (const auto& [key, path] : site_files())
        if (key.ends_with(".js") || key.ends_with(".mjs")) expected.insert(digest_source(read(path)));
    std::multiset<std::string> actual(hashes.global_scripts.begin(), hashes.global_scripts.end());
    EXPECT_EQ(actual.size(), 2u);
    EXPECT_EQ(actual, expected);
}

// The inline texts are written out here as the browser hashes them: exactly
// what stands between the start and end tags. A commented-out script and a
// script with a src get nothing; a page without inline scripts is absent.
TEST(EmbeddedTable, each_inline_script_of_a_page_has_the_digest_of_its_exact_text) {
    const CspHashList& hashes = fixture_embedded_assets().hashes;
    std::map<std::string, std::vector<std::string>> actual;
    for (const PageHashes& page : hashes.pages)
        actual[std::string(page.page)] = std::vector<std::string>(page.sources.begin(), page.sources.end());
    const std::map<std::string, std::vector<std::string>> expected = {
        {"/index.html", {digest_source("document.documentElement.dataset.theme = 'dark';")}},
        {"/about.html", {digest_source("window.about = 1;"), digest_source("window.about2 = 2;")}},
    };
    EXPECT_EQ(actual, expected);
}

TEST(EmbeddedTable, nothing_is_decompressed_until_it_is_asked_for) {
    const AssetTable& table = fixture_embedded_assets().table;
    const AssetEntry* index = table.find("/index.html");
    ASSERT_NE(index, nullptr);
    // Stored compressed: the bytes in the table are a Brotli stream, not the page.
    std::string_view stored(reinterpret_cast<const char*>(index->data), index->size);
    EXPECT_EQ(stored.find("<!doctype html>"), std::string_view::npos);
    EXPECT_EQ(index->original_size, read(kSite / "index.html").size());
}

}  // namespace
