// Makes the update-signing key pair in minisign's formats.
//
// Usage: make_update_key <secret key file>
// Writes the secret key (minisign's unencrypted secret key file) to the given
// path, readable by its owner only, and prints the public key as the updater
// configuration carries it: the base64 of the whole minisign public key file
// (its comment line and its key line), 152 characters. Only that public text
// belongs in config/app.json; the secret file stays with whoever signs.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string key_id_hex(const unsigned char id[8]) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | id[i];
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016" PRIX64, v);
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_update_key <secret key file>\n");
        return 2;
    }
    if (sodium_init() < 0) return 1;

    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char key_id[8];
    crypto_sign_keypair(pk, sk);
    randombytes_buf(key_id, sizeof key_id);
    const std::string id_hex = key_id_hex(key_id);

    // Public key: "Ed" || key id || public key.
    unsigned char pub[2 + 8 + crypto_sign_PUBLICKEYBYTES];
    std::memcpy(pub, "Ed", 2);
    std::memcpy(pub + 2, key_id, 8);
    std::memcpy(pub + 10, pk, sizeof pk);
    const std::string pub_file =
        "untrusted comment: minisign public key " + id_hex + "\n" + base64(pub, sizeof pub) + "\n";

    // Secret key: "Ed", no key derivation, "B2" checksum, empty derivation
    // parameters, then key id, secret key and the BLAKE2b checksum of
    // "Ed" || key id || secret key.
    unsigned char sec[2 + 2 + 2 + 32 + 8 + 8 + 8 + crypto_sign_SECRETKEYBYTES + 32] = {};
    unsigned char* p = sec;
    std::memcpy(p, "Ed", 2);
    p += 2;
    p += 2;  // key derivation: none
    std::memcpy(p, "B2", 2);
    p += 2;
    p += 32 + 8 + 8;
    std::memcpy(p, key_id, 8);
    p += 8;
    std::memcpy(p, sk, sizeof sk);
    p += sizeof sk;
    unsigned char chk_input[2 + 8 + crypto_sign_SECRETKEYBYTES];
    std::memcpy(chk_input, "Ed", 2);
    std::memcpy(chk_input + 2, key_id, 8);
    std::memcpy(chk_input + 10, sk, sizeof sk);
    crypto_generichash(p, 32, chk_input, sizeof chk_input, nullptr, 0);
    const std::string sec_file =
        "untrusted comment: minisign secret key " + id_hex + "\n" + base64(sec, sizeof sec) + "\n";
    sodium_memzero(sk, sizeof sk);
    sodium_memzero(chk_input, sizeof chk_input);

    int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    bool written = write(fd, sec_file.data(), sec_file.size()) == static_cast<ssize_t>(sec_file.size());
    written = close(fd) == 0 && written;
    sodium_memzero(sec, sizeof sec);
    if (!written) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%s\n", base64(reinterpret_cast<const unsigned char*>(pub_file.data()), pub_file.size()).c_str());
    return 0;
}
