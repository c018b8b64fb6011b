#pragma once
// minisign's files and signatures (Ed25519 through libsodium).
//
// The configuration carries each file as base64 of its whole text: the
// public key file (a comment line, then "Ed" || key id || key in base64),
// and the signature file (untrusted comment, "ED" or "Ed" || key id ||
// signature, trusted comment, global signature). "ED" signs the BLAKE2b-512
// of the file (prehashed, minisign's default); "Ed" signs the file itself
// (the legacy form, still accepted).
//
// An update must also be signed for its version: the trusted comment, which
// the global signature covers, holds the tab-separated field
// "version:<version>". A signature made for an older release therefore cannot
// be served again under a newer version number.
//
// Pure; any thread.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrova::updater {

inline constexpr std::size_t kPrehashBytes = 64;  // BLAKE2b-512
using Prehash = std::array<unsigned char, kPrehashBytes>;

Prehash prehash(std::string_view bytes);

// Streams a file's BLAKE2b-512 as its bytes arrive.
class PrehashStream {
public:
    PrehashStream();
    void update(std::string_view bytes);
    Prehash finish();

private:
    crypto_generichash_state state_;
};

struct SignedPayload {
    Prehash digest;          // of the whole payload
    std::string_view bytes;  // the whole payload, read only for a legacy signature
};

// The checks in order, each with its own text: key or signature not
// decodable ("ilegível"), another key id ("outra chave"), the signature or
// the global signature not matching ("inválida"), the trusted comment without
// this version ("A assinatura não confirma a versão <version>.").
Result<Unit> verify_update(std::string_view pubkey_base64, std::string_view signature_base64,
                           const SignedPayload& payload, std::string_view version);

// The value of a tab-separated "name:value" field of a trusted comment.
std::optional<std::string> trusted_field(std::string_view trusted_comment, std::string_view name);

// ---- signing (the release tool and the tests) ---------------------------------

struct KeyPair {
    std::string public_file;  // minisign public key file text
    std::string secret_file;  // minisign secret key file text, unencrypted
};
KeyPair make_key_pair();

// "timestamp:<seconds>\tfile:<name>\tversion:<version>\thashed"
std::string update_trusted_comment(std::int64_t unix_seconds, std::string_view file_name,
                                   std::string_view version);

// The signature file text. An encrypted secret key (minisign's default) is
// refused: release signing uses keys made by make_update_key.
Result<std::string> sign_prehashed(std::string_view secret_file, const Prehash& digest,
                                   std::string_view trusted_comment);

}  // namespace kestrova::updater
