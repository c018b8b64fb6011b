/*
 * Reads minisign keys and signatures, verifies updates and produces the same formats for releases.
 * On the verifying side, the base64 texts are unwrapped into fixed-size records, the key ids are
 * matched, and then the package signature, the global signature and the signed version are checked
 * in that order. On the signing side, make_key_pair writes the unencrypted key form that
 * sign_prehashed accepts, and update_trusted_comment writes the version field that verify_update
 * later looks up. Both sides call sodium_init before other libsodium work, since repeated calls
 * are harmless.
 */
#include "updater/minisign.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/text.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;

struct PublicKey {
    unsigned char key_id[kKeyIdBytes];
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
};

struct Signature {
    // Set by the "ED" tag; selects whether sig is checked against the digest or against the
    // payload bytes.
    bool prehashed = false;
    unsigned char key_id[kKeyIdBytes];
    unsigned char sig[crypto_sign_BYTES];
    std::string trusted_comment;
    // Made over sig followed by trusted_comment, which ties the comment to this one signature.
    unsigned char global_sig[crypto_sign_BYTES];
};

// Splits at line feeds and drops one carriage return before each, so "a\r\nb\n" gives "a" and "b"
// with no empty last line. The results are views, so the text must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::optional<std::string> decode(std::string_view text) {
    return platform::base64_decode(platform::trim_unicode_space(text));
}

// There are two layers of base64: the outer one wraps the whole key file, the inner one is the key
// line. Nothing is returned if either layer or the layout does not fit.
std::optional<PublicKey> read_public_key(std::string_view pubkey_base64) {
    auto file = decode(pubkey_base64);
    if (!file) return std::nullopt;
    auto lines = lines_of(*file);
    // The key file proper, or its key line alone.
    std::string_view key_line;
    if (lines.size() >= 2 && lines[0].starts_with(kUntrusted))
        key_line = lines[1];
    else if (lines.size() == 1)
        key_line = lines[0];
    else
        return std::nullopt;
    auto raw = decode(key_line);
    // 2 tag bytes, 8 of key id and 32 of key make exactly 42; the fixed size is what makes the
    // copies below stay in bounds.
    if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || raw->compare(0, 2, "Ed") != 0)
        return std::nullopt;
    PublicKey k;
    std::memcpy(k.key_id, raw->data() + 2, kKeyIdBytes);
    std::memcpy(k.key, raw->data() + 2 + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES);
    return k;
}

std::optional<Signature> read_signature(std::string_view signature_base64) {
    auto file = decode(signature_base64);
    if (!file) return std::nullopt;
    auto lines = lines_of(*file);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return std::nullopt;
    auto raw = decode(lines[1]);
    auto global = decode(lines[3]);
    // The signature line holds 2 + 8 + 64 = 74 bytes, the global signature 64 with no tag or key
    // id.
    if (!raw || raw->size() != 2 + kKeyIdBytes + crypto_sign_BYTES || !global ||
        global->size() != crypto_sign_BYTES)
        return std::nullopt;
    Signature s;
    // The two tags differ only in the case of the second letter, so the comparison must stay
    // case-sensitive.
    if (raw->compare(0, 2, "ED") == 0)
        s.prehashed = true;
    else if (raw->compare(0, 2, "Ed") != 0)
        return std::nullopt;
    std::memcpy(s.key_id, raw->data() + 2, kKeyIdBytes);
    std::memcpy(s.sig, raw->data() + 2 + kKeyIdBytes, crypto_sign_BYTES);
    // Kept without its prefix, because the global signature covers only the text after it.
    s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    std::memcpy(s.global_sig, global->data(), crypto_sign_BYTES);
    return s;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Prints the last byte first, as minisign shows key ids: bytes 01 02 03 04 05 06 07 08 become
// "0807060504030201".
std::string key_id_hex(const unsigned char* id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = kKeyIdBytes - 1; i >= 0; --i) {
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

}  // namespace

// Unkeyed; the output length given here must equal the one finish asks for.
PrehashStream::PrehashStream() { crypto_generichash_init(&state_, nullptr, 0, kPrehashBytes); }

void PrehashStream::update(std::string_view bytes) {
    crypto_generichash_update(&state_, bytes_of(bytes), bytes.size());
}

// Ends the stream: call it once, after the last update.
Prehash PrehashStream::finish() {
    Prehash out{};
    crypto_generichash_final(&state_, out.data(), out.size());
    return out;
}

Prehash prehash(std::string_view bytes) {
    PrehashStream s;
    s.update(bytes);
    return s.finish();
}

// Walks the tab-separated fields and returns the first match: "version" in
// "timestamp:5\tversion:1.2.0" gives "1.2.0". The colon belongs to the prefix, so a field
// "versions:x" does not match. A field without a value gives an empty string, a missing one
// nothing.
std::optional<std::string> trusted_field(std::string_view trusted_comment, std::string_view name) {
    const std::string prefix = std::string(name) + ":";
    while (true) {
        std::size_t tab = trusted_comment.find('\t');
        std::string_view field = trusted_comment.substr(0, tab);
        if (field.starts_with(prefix)) return std::string(field.substr(prefix.size()));
        if (tab == std::string_view::npos) return std::nullopt;
        trusted_comment.remove_prefix(tab + 1);
    }
}

Result<Unit> verify_update(std::string_view pubkey_base64, std::string_view signature_base64,
                           const SignedPayload& payload, std::string_view version) {
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0) return fail(std::string(texts::kBadSignature));
    auto key = read_public_key(pubkey_base64);
    auto sig = read_signature(signature_base64);
    if (!key || !sig) return fail(std::string(texts::kUnreadableSignature));
    // Compared before any signature check, so a package signed with another key gets its own
    // message instead of a general mismatch.
    if (std::memcmp(key->key_id, sig->key_id, kKeyIdBytes) != 0) return fail(std::string(texts::kOtherKey));

    const int rc =
        sig->prehashed
            ? crypto_sign_verify_detached(sig->sig, payload.digest.data(), payload.digest.size(), key->key)
            : crypto_sign_verify_detached(sig->sig, bytes_of(payload.bytes), payload.bytes.size(), key->key);
    if (rc != 0) return fail(std::string(texts::kBadSignature));

    // Rebuilds the signed message: the 64 raw signature bytes, then the comment text with no
    // separator. sign_prehashed must join them the same way.
    std::string global_message(reinterpret_cast<const char*>(sig->sig), crypto_sign_BYTES);
    global_message += sig->trusted_comment;
    if (crypto_sign_verify_detached(sig->global_sig, bytes_of(global_message), global_message.size(),
                                    key->key) != 0)
        return fail(std::string(texts::kBadSignature));

    // Read only after the global signature has matched, since until then the comment is unproven
    // text. The comparison is by exact text, so "1.2.0" does not confirm "1.2.0+1".
    auto signed_version = trusted_field(sig->trusted_comment, "version");
    if (!signed_version || *signed_version != version) return fail(texts::version_not_confirmed(version));
    return Unit{};
}

// Throws if libsodium cannot start, unlike the signing and verifying functions, which return a
// failure. The secret key in the result is not encrypted, and wiping it is left to the caller.
KeyPair make_key_pair() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    unsigned char key_id[kKeyIdBytes];
    crypto_sign_keypair(pk, sk);
    randombytes_buf(key_id, sizeof key_id);
    const std::string id = key_id_hex(key_id);

    std::string pub = "Ed";
    pub.append(reinterpret_cast<const char*>(key_id), kKeyIdBytes);
    pub.append(reinterpret_cast<const char*>(pk), sizeof pk);

    // "Ed", no key derivation, "B2" checksum, empty derivation parameters,
    // then key id, secret key and BLAKE2b-256("Ed" || key id || secret key).
    std::string sec = "Ed";
    // The two zero bytes are the marker that sign_prehashed tests to tell an unencrypted key.
    sec.append(2, '\0');
    sec += "B2";
    // Salt, operations limit and memory limit, 48 bytes in all; they stay zero but must be present
    // to keep the offsets fixed.
    sec.append(32 + 8 + 8, '\0');
    std::string keynum(reinterpret_cast<const char*>(key_id), kKeyIdBytes);
    keynum.append(reinterpret_cast<const char*>(sk), sizeof sk);
    std::string chk_input = "Ed" + keynum;
    unsigned char chk[32];
    crypto_generichash(chk, sizeof chk, bytes_of(chk_input), chk_input.size(), nullptr, 0);
    sodium_memzero(chk_input.data(), chk_input.size());
    sec += keynum;
    sec.append(reinterpret_cast<const char*>(chk), sizeof chk);
    // The stack copy can go now, as keynum and sec hold the key until they are wiped below.
    sodium_memzero(sk, sizeof sk);

    KeyPair kp;
    kp.public_file =
        "untrusted comment: minisign public key " + id + "\n" + platform::base64_encode(pub) + "\n";
    kp.secret_file =
        "untrusted comment: minisign secret key " + id + "\n" + platform::base64_encode(sec) + "\n";
    sodium_memzero(sec.data(), sec.size());
    sodium_memzero(keynum.data(), keynum.size());
    return kp;
}

// The version field is the one verify_update requires; "hashed" has no colon, so trusted_field
// cannot find it.
std::string update_trusted_comment(std::int64_t unix_seconds, std::string_view file_name,
                                   std::string_view version) {
    return "timestamp:" + std::to_string(unix_seconds) + "\tfile:" + std::string(file_name) +
           "\tversion:" + std::string(version) + "\thashed";
}

// Signs the digest, then signs that signature together with the comment, and returns the four-line
// file text. That text is not yet wrapped in the outer base64 that verify_update expects.
Result<std::string> sign_prehashed(std::string_view secret_file, const Prehash& digest,
                                   std::string_view trusted_comment) {
    if (sodium_init() < 0) return fail("libsodium could not start");
    // A line break would push the global signature off the fourth line, where read_signature looks
    // for it.
    if (trusted_comment.find_first_of("\r\n") != std::string_view::npos)
        return fail("the trusted comment must be one line");
    auto lines = lines_of(secret_file);
    if (lines.size() < 2) return fail("not a minisign secret key file");
    auto raw = decode(lines[1]);
    // 54 bytes of header, 8 of key id, 64 of secret key and 32 of checksum: 158 in all.
    constexpr std::size_t kSize = 2 + 2 + 2 + 32 + 8 + 8 + kKeyIdBytes + crypto_sign_SECRETKEYBYTES + 32;
    if (!raw || raw->size() != kSize || raw->compare(0, 2, "Ed") != 0)
        return fail("not a minisign secret key file");
    // The length is given explicitly because a literal of zero bytes would convert to an empty
    // string.
    if (raw->compare(2, 2, std::string(2, '\0')) != 0)
        return fail("the secret key is encrypted; sign with a key made by make_update_key");
    // Points into raw, as does sk below, so raw may be wiped only after the last use of either.
    const char* keynum = raw->data() + 2 + 2 + 2 + 32 + 8 + 8;
    std::string chk_input = "Ed" + std::string(keynum, kKeyIdBytes + crypto_sign_SECRETKEYBYTES);
    unsigned char chk[32];
    crypto_generichash(chk, sizeof chk, bytes_of(chk_input), chk_input.size(), nullptr, 0);
    sodium_memzero(chk_input.data(), chk_input.size());
    // Recomputes the checksum make_key_pair stored, so a damaged key is refused before it signs
    // anything.
    const bool intact = std::memcmp(chk, keynum + kKeyIdBytes + crypto_sign_SECRETKEYBYTES, sizeof chk) == 0;
    if (!intact) {
        sodium_memzero(raw->data(), raw->size());
        return fail("the secret key file is damaged (checksum)");
    }
    const auto* sk = reinterpret_cast<const unsigned char*>(keynum + kKeyIdBytes);

    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, digest.data(), digest.size(), sk);
    std::string global_message(reinterpret_cast<const char*>(sig), sizeof sig);
    global_message += trusted_comment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, bytes_of(global_message), global_message.size(), sk);

    std::string sig_line = "ED";
    sig_line.append(keynum, kKeyIdBytes);
    sig_line.append(reinterpret_cast<const char*>(sig), sizeof sig);
    const std::string id = key_id_hex(reinterpret_cast<const unsigned char*>(keynum));
    // Last use of the key is past: sig_line and id already hold copies of the key id.
    sodium_memzero(raw->data(), raw->size());
    return "untrusted comment: signature from minisign secret key " + id + "\n" +
           platform::base64_encode(sig_line) + "\n" + std::string(kTrusted) + std::string(trusted_comment) +
           "\n" +
           platform::base64_encode(std::string_view(reinterpret_cast<const char*>(global), sizeof global)) +
           "\n";
}

}  // namespace kestrova::updater
