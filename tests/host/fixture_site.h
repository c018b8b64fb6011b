#pragma once
// The small web site the asset tests embed in place of the real build, and
// an independent way (GLib, not the build tool's libsodium) to compute the
// policy digest of a text.
#include <glib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace kestrova::test {

inline const std::filesystem::path kSite = KESTROVA_FIXTURE_SITE;

inline std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string digest_source(std::string_view text) {
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
    guint8 raw[32];
    gsize size = sizeof raw;
    g_checksum_get_digest(sum, raw, &size);
    g_checksum_free(sum);
    gchar* b64 = g_base64_encode(raw, size);
    std::string out = "'sha256-" + std::string(b64) + "'";
    g_free(b64);
    return out;
}

}  // namespace kestrova::test
