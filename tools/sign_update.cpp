// Signs an update package for the release manifest.
//
// Usage: sign_update <secret key file> <package> <version>
// Writes <package>.minisig (minisign's prehashed signature, readable by
// `minisign -V`) and prints the base64 of that file, which is the
// `signature` the release manifest carries. The trusted comment holds
// "version:<version>": the program installs a package only when it was
// signed for the version the manifest offers. The secret key is the
// unencrypted file make_update_key writes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text.h"
#include "updater/minisign.h"
#include "updater/semver.h"

namespace {

bool read_whole(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kestrova::updater;
    if (argc != 4) {
        std::fprintf(stderr, "usage: sign_update <secret key file> <package> <version>\n");
        return 2;
    }
    const std::string package = argv[2];
    const std::string version = argv[3];
    if (!parse_semver(version)) {
        std::fprintf(stderr, "%s is not a semantic version (for example 2.0.103)\n", version.c_str());
        return 2;
    }
    std::string secret;
    if (!read_whole(argv[1], secret)) {
        std::perror(argv[1]);
        return 1;
    }

    std::ifstream in(package, std::ios::binary);
    if (!in) {
        std::perror(package.c_str());
        return 1;
    }
    PrehashStream hash;
    std::vector<char> buf(1 << 20);
    while (in) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        hash.update(std::string_view(buf.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) {
        std::perror(package.c_str());
        return 1;
    }

    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    auto signature = sign_prehashed(secret, hash.finish(), update_trusted_comment(now, base_name(package), version));
    std::fill(secret.begin(), secret.end(), '\0');
    if (!signature) {
        std::fprintf(stderr, "%s\n", signature.error().c_str());
        return 1;
    }
    const std::string sig_path = package + ".minisig";
    std::ofstream out(sig_path, std::ios::binary | std::ios::trunc);
    out << signature.value();
    out.close();
    if (!out) {
        std::perror(sig_path.c_str());
        return 1;
    }
    std::printf("%s\n", kestrova::platform::base64_encode(signature.value()).c_str());
    return 0;
}
