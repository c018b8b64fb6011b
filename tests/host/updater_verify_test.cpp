// The update signature: one payload signed once, then each way a download
// or a signature can be wrong, each with its own text; and minisign itself
// (Debian's) signing what we verify, in both of its forms.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bridge_harness.h"
#include "platform/text.h"
#include "updater/minisign.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

using platform::base64_encode;

// Checks update signatures in both directions: signatures made here go through verify_update and
// the minisign tool, and signatures made by the tool go through verify_update. The fixture holds
// two key pairs and one payload; its sign method produces the base64 text that verify takes, and
// flip_in_signature_file damages such a text at a chosen spot. A failed check is compared by its
// exact error text, so a fault caught for the wrong reason also fails the test.
struct Fixture {
    KeyPair key = make_key_pair();
    KeyPair other = make_key_pair();
    // The literal is split because E and F are hex digits and would be read as part of the \x7f
    // escape. The payload is 4 + 5000 = 5004 bytes long.
    std::string payload = std::string(
                              "\x7f"
                              "ELF",
                              4) +
                          std::string(5000, 'k');

    // A function that returns a value cannot use ASSERT, so a failed signing is recorded with
    // EXPECT and an empty string goes back.
    std::string sign(const KeyPair& by, std::string_view bytes, std::string_view version) const {
        auto sig = sign_prehashed(by.secret_file, prehash(bytes),
                                  update_trusted_comment(1735689600, "kestrova-pdv", version));
        EXPECT_TRUE(sig) << (sig ? "" : sig.error());
        return sig ? base64_encode(sig.value()) : "";
    }
};

// Hands over both the prehash and the raw bytes, because the two minisign forms differ in what is
// signed: the prehashed form covers the digest, the legacy form the file itself. The default
// version matches the trusted comment given to the minisign tool further down.
Result<Unit> verify(const std::string& pub_file, const std::string& sig_b64, std::string_view bytes,
                    std::string_view version = "2.0.103") {
    return verify_update(base64_encode(pub_file), sig_b64, SignedPayload{prehash(bytes), bytes}, version);
}

std::string flip_in_signature_file(const std::string& sig_b64, std::size_t line, std::size_t at) {
    std::string file = *platform::base64_decode(sig_b64);
    std::size_t start = 0;
    for (std::size_t i = 0; i < line; ++i) start = file.find('\n', start) + 1;
    std::string raw_line = file.substr(start, file.find('\n', start) - start);
    std::string raw = *platform::base64_decode(raw_line);
    raw[at] = static_cast<char>(raw[at] ^ 1);
    file.replace(start, raw_line.size(), base64_encode(raw));
    return base64_encode(file);
}

TEST(UpdaterVerify, every_fault_of_a_download_or_signature_has_its_own_text) {
    const Fixture f;
    const std::string good = f.sign(f.key, f.payload, "2.0.103");
    std::string flipped = f.payload;
    // Turns one 'k' (0x6b) into 'K' (0x4b); the length stays the same, so a size comparison could
    // not notice it.
    flipped[100] = static_cast<char>(flipped[100] ^ 0x20);
    std::string edited_comment = *platform::base64_decode(good);
    // 15 is the length of "version:2.0.103". The global signature is left as it was, so it no
    // longer covers the comment.
    edited_comment.replace(edited_comment.find("version:2.0.103"), 15, "version:2.0.104");

    struct Case {
        const char* name;
        std::string pub_file;
        std::string signature;
        std::string bytes;
        std::string version;
        std::string error;  // empty: verified
    };
    // Each row spoils one thing. Byte 20 of the signature line lies past the 2 algorithm bytes and
    // the 8 of the key id, so the key still matches and the answer is kBadSignature, not
    // kOtherKey. The edited comment is checked against 2.0.104, the version it now claims, so the
    // version comparison would pass and the signature has to catch it. The old release is
    // genuinely signed, so there it is the version that refuses it.
    const Case cases[] = {
        {"the signed package", f.key.public_file, good, f.payload, "2.0.103", ""},
        {"signed by another key", f.key.public_file, f.sign(f.other, f.payload, "2.0.103"), f.payload,
         "2.0.103", std::string(texts::kOtherKey)},
        {"one flipped byte", f.key.public_file, good, flipped, "2.0.103", std::string(texts::kBadSignature)},
        {"a truncated download", f.key.public_file, good, f.payload.substr(0, 4096), "2.0.103",
         std::string(texts::kBadSignature)},
        {"a damaged signature", f.key.public_file, flip_in_signature_file(good, 1, 20), f.payload, "2.0.103",
         std::string(texts::kBadSignature)},
        {"a damaged global signature", f.key.public_file, flip_in_signature_file(good, 3, 5), f.payload,
         "2.0.103", std::string(texts::kBadSignature)},
        {"a trusted comment edited to another version", f.key.public_file, base64_encode(edited_comment),
         f.payload, "2.0.104", std::string(texts::kBadSignature)},
        {"an old release served as a newer version", f.key.public_file, f.sign(f.key, f.payload, "2.0.101"),
         f.payload, "2.0.103", texts::version_not_confirmed("2.0.103")},
        {"no version in the trusted comment", f.key.public_file,
         base64_encode(sign_prehashed(f.key.secret_file, prehash(f.payload), "timestamp:1\tfile:x").value()),
         f.payload, "2.0.103", texts::version_not_confirmed("2.0.103")},
        {"a signature that is not base64", f.key.public_file, "não é base64", f.payload, "2.0.103",
         std::string(texts::kUnreadableSignature)},
        {"a signature file of two lines", f.key.public_file, base64_encode("untrusted comment: x\nRUQ=\n"),
         f.payload, "2.0.103", std::string(texts::kUnreadableSignature)},
        {"a key that is not a key", "untrusted comment: x\nabc\n", good, f.payload, "2.0.103",
         std::string(texts::kUnreadableSignature)},
    };
    for (const auto& c : cases) {
        auto r = verify(c.pub_file, c.signature, c.bytes, c.version);
        // Success is mapped to an empty string, so one comparison covers both outcomes.
        EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.name;
    }
}

TEST(UpdaterVerify, the_version_field_is_matched_whole) {
    // A field starts at the beginning or after a tab and ends at the next tab. The name must open
    // the field, so neither "xversion" nor a "version:" inside the file field counts.
    EXPECT_EQ(trusted_field("timestamp:1\tversion:2.0.103\thashed", "version"), "2.0.103");
    EXPECT_EQ(trusted_field("version:2.0.1031", "version"), "2.0.1031");
    EXPECT_EQ(trusted_field("xversion:2.0.103", "version"), std::nullopt);
    EXPECT_EQ(trusted_field("file:version:2.0.103", "version"), std::nullopt);
}

TEST(UpdaterVerify, an_encrypted_or_damaged_secret_key_signs_nothing) {
    KeyPair k = make_key_pair();
    // The second line of the key file holds 158 bytes, which base64 turns into 53 groups of 4,
    // hence 212 characters.
    std::string raw = *platform::base64_decode(k.secret_file.substr(k.secret_file.find('\n') + 1, 212));
    std::string encrypted = raw;
    // Bytes 2 and 3 name the key derivation; "Sc" stands for scrypt, the mark of a
    // password-protected key.
    encrypted[2] = 'S';
    encrypted[3] = 'c';
    std::string damaged = raw;
    // Byte 100 falls inside the secret key itself, so the checksum stored with it no longer fits.
    damaged[100] = static_cast<char>(damaged[100] ^ 1);
    for (const auto& bad : {encrypted, damaged})
        EXPECT_FALSE(sign_prehashed("untrusted comment: k\n" + base64_encode(bad) + "\n", prehash("x"),
                                    "version:1.0.0"));
}

// A file that cannot be opened reads as an empty string, so its absence shows up in the check that
// uses the text.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(UpdaterVerify, signatures_made_by_debian_minisign_verify_in_both_forms) {
    testing::TempDir dir;
    const auto d = dir.path();
    const std::string payload = "pacote de teste\n" + std::string(70000, 'z');
    std::ofstream(d / "kestrova-pdv", std::ios::binary) << payload;
    // Every call starts a new shell, hence the cd each time. Input from /dev/null keeps a prompt
    // from blocking the test, and the return value is 0 when the command succeeded.
    auto run = [&](const std::string& cmd) {
        return std::system(("cd " + d.string() + " && " + cmd + " </dev/null >/dev/null 2>&1").c_str());
    };
    // -W makes a key without a password, so the signing commands below have nothing to ask for.
    ASSERT_EQ(run("minisign -G -W -p key.pub -s key.sec"), 0)
        << "Debian's minisign is needed (tools/install-deps.sh)";
    ASSERT_EQ(run("minisign -S -s key.sec -m kestrova-pdv -x prehashed.minisig -t 'version:2.0.103'"), 0);
    // -l asks for the legacy form; the command above gets the prehashed one by default.
    ASSERT_EQ(run("minisign -S -l -s key.sec -m kestrova-pdv -x legacy.minisig -t 'version:2.0.103'"), 0);
    const std::string pub = read_file(d / "key.pub");
    for (const char* sig : {"prehashed.minisig", "legacy.minisig"}) {
        auto r = verify(pub, base64_encode(read_file(d / sig)), payload);
        EXPECT_TRUE(r) << sig << ": " << (r ? "" : r.error());
        std::string changed = payload;
        // Changing the last of the 70016 bytes shows that the check reaches the end of the
        // payload.
        changed.back() = 'y';
        EXPECT_FALSE(verify(pub, base64_encode(read_file(d / sig)), changed)) << sig;
    }
    // And minisign accepts what we sign.
    KeyPair k = make_key_pair();
    std::ofstream(d / "ours.pub") << k.public_file;
    std::ofstream(d / "ours.minisig") << sign_prehashed(k.secret_file, prehash(payload),
                                                        update_trusted_comment(1, "kestrova-pdv", "2.0.103"))
                                             .value();
    // -H accepts prehashed signatures only, so this also pins the form that sign_prehashed writes.
    // The file on disk still holds the original payload, as the change above was made in memory.
    EXPECT_EQ(run("minisign -V -H -p ours.pub -m kestrova-pdv -x ours.minisig"), 0);
}

}  // namespace
}  // namespace kestrova::updater
