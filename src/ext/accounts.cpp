/*
 * Turns a stored user list into accounts, judges a name and password against them, and keeps the
 * one open session. The stored value is opened if sealed and then parsed into normalised records;
 * the sign-in check picks one record by name and store and hands its hash to the password check.
 * The password check tells the hash forms apart by their shape. A session opens with an account
 * copy whose hash is blanked, and its token and account change together under one mutex.
 */
#include "ext/accounts.h"

#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <nlohmann/json.hpp>

#include "platform/random.h"

namespace kestrova::ext {

using records::open_sealed;

namespace {

using Json = nlohmann::json;

constexpr std::string_view kPbkdf2Prefix = "pbkdf2";
constexpr std::string_view kPbkdf2Digest = "sha256";
constexpr std::string_view kPlainPrefix = "plain:";
constexpr std::string_view kSealedPrefix = "enc:v1:";
constexpr int kHashBytes = 32;

// Two lower-case digits per byte, high half first: 0xAF gives "af". The case matters, because the
// results are compared with stored digests byte by byte.
std::string hex_of(const unsigned char* bytes, std::size_t n) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 0xF];
    }
    return out;
}

// The value 0 to 15 of a digit in either case, so 'b' and 'B' both give 11; -1 marks anything
// else, and callers must test for it before shifting.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// As the page decodes a salt: odd length or any non-hex character is no bytes.
std::vector<unsigned char> bytes_of_hex(std::string_view hex) {
    // Checked first so that the loop's read at 2 * i + 1 stays inside the text; "0fA0" gives the
    // two bytes 0x0F and 0xA0.
    if (hex.size() % 2 != 0) return {};
    std::vector<unsigned char> out(hex.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hex_digit(hex[2 * i]);
        const int lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return out;
}

// Runs over the longer text and gathers differences instead of returning at the first one. The XOR
// of the sizes makes texts of unequal length differ even where the missing bytes, read as 0, would
// agree. Two empty texts are equal, so callers rule out an empty value themselves.
bool same_text(std::string_view a, std::string_view b) {
    std::size_t diff = a.size() ^ b.size();
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0u;
        const auto cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0u;
        diff |= ca ^ cb;
    }
    return diff == 0;
}

// Empty parts are kept: "a::b" gives "a", "" and "b", and a text without a colon gives one part.
// The parts are views into `s`, so they hold only as long as its text does.
std::vector<std::string_view> split_colons(std::string_view s) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(':');
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<std::uint32_t> iterations_of(std::string_view text) {
    std::uint32_t n = 0;
    if (text.empty()) return std::nullopt;
    // Both tests are needed: `ec` catches a leading sign or space and a number past 32 bits, while
    // the end pointer catches trailing text such as "150000x". Both bounds are inclusive.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (n < kMinIterations || n > kMaxIterations) return std::nullopt;
    return n;
}

// An empty text means the derivation failed; a caller must treat that as no match and not compare
// it.
std::string pbkdf2_hex(std::string_view password, const std::vector<unsigned char>& salt,
                       std::uint32_t iterations) {
    std::array<unsigned char, kHashBytes> out{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          kHashBytes, out.data()) != 1)
        return {};
    return hex_of(out.data(), out.size());
}

std::string sha256_hex(std::string_view text) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int n = 0;
    if (EVP_Digest(text.data(), text.size(), out.data(), &n, EVP_sha256(), nullptr) != 1) return {};
    return hex_of(out.data(), n);
}

bool is_sha256_hex(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (hex_digit(c) < 0) return false;
    return true;
}

// Length of the JavaScript white space (String.prototype.trim) at s[i] in
// UTF-8, or 0.
std::size_t js_space_at(std::string_view s, std::size_t i) {
    // Bytes past the end read as 0, so a sequence cut off at the end of the text matches none of
    // the patterns below.
    const auto b = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = b(i);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && b(i + 1) == 0xA0) return 2;                      // U+00A0
    if (c == 0xE1 && b(i + 1) == 0x9A && b(i + 2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && b(i + 1) == 0x80) {
        const unsigned d = b(i + 2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF)
            return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && b(i + 1) == 0x81 && b(i + 2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x80) return 3;  // U+3000
    if (c == 0xEF && b(i + 1) == 0xBB && b(i + 2) == 0xBF) return 3;  // U+FEFF
    return 0;
}

// The length of a white-space character ending at s[end - 1], or 0.
std::size_t js_space_before(std::string_view s, std::size_t end) {
    // Tries each length and accepts it only when the character found there fills it exactly. For
    // "x" followed by C2 A0, the single byte A0 is no space, but the two bytes C2 A0 are, so 2
    // comes back.
    for (std::size_t n = 1; n <= 3 && n <= end; ++n)
        if (js_space_at(s, end - n) == n) return n;
    return 0;
}

std::string js_trim(std::string_view value) {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end) {
        const std::size_t n = js_space_at(value, begin);
        if (n == 0) break;
        begin += n;
    }
    // Stops at `begin`, so a text of nothing but white space, already used up by the first loop,
    // ends empty.
    while (end > begin) {
        const std::size_t n = js_space_before(value, end);
        if (n == 0) break;
        end -= n;
    }
    return std::string(value.substr(begin, end - begin));
}

// Absent and null both give an empty text, and an integer gives its digits, so an id of 7 becomes
// "7". The argument must be a JSON object.
std::string text_field(const Json& o, const char* name) {
    const auto it = o.find(name);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return it->get<bool>() ? "true" : "false";
    if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
    // Objects, arrays and fractions the page would turn into texts of their
    // own; none names anybody, so they match nothing here.
    return "\x01";
}

}  // namespace

bool verify_password_hash(std::string_view password, std::string_view stored) {
    const auto parts = split_colons(stored);
    if (parts.size() == 5 && parts[0] == kPbkdf2Prefix && parts[1] == kPbkdf2Digest) {
        // A count outside the range falls through; the text's colons then keep it from being a
        // bare digest and its prefix is not "plain:", so the answer is false.
        if (const auto iterations = iterations_of(parts[2])) {
            const std::string derived = pbkdf2_hex(password, bytes_of_hex(parts[3]), *iterations);
            // The empty test matters when the stored hash part is empty too: without it, a failed
            // derivation would compare equal.
            return !derived.empty() && same_text(derived, parts[4]);
        }
    }
    // A digest stored in upper case never matches, as on the page.
    if (is_sha256_hex(stored)) return same_text(sha256_hex(password), stored);
    // Compares the whole stored text, not its colon-separated parts, so a password that holds
    // colons, such as "a:b" in "plain:a:b", still matches.
    if (stored.starts_with(kPlainPrefix))
        return same_text(std::string(kPlainPrefix) + std::string(password), stored);
    return false;
}

std::string normalize_login(std::string_view value) {
    std::string out = js_trim(value);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

Result<std::vector<LocalAccount>> parse_local_users(std::string_view json_text) {
    // Exceptions are turned off here, so malformed text comes back as a discarded value and leaves
    // as an ordinary failure.
    const Json list = Json::parse(json_text, nullptr, false);
    if (list.is_discarded()) return fail("a lista de usuários não é JSON");
    if (!list.is_array()) return fail("a lista de usuários não é uma lista");
    std::vector<LocalAccount> out;
    for (const Json& u : list) {
        if (!u.is_object()) continue;
        LocalAccount a;
        a.id = text_field(u, "id");
        a.username = normalize_login(text_field(u, "username"));
        a.login = normalize_login(text_field(u, "email"));
        if (a.login.empty()) a.login = a.username;
        a.role = text_field(u, "role");
        const auto store = u.find("storeId");
        // A store id that is not a string leaves the field empty, and the store lookup in
        // check_sign_in skips accounts with an empty store.
        if (store != u.end() && store->is_string()) a.store_id = js_trim(store->get<std::string>());
        const auto super = u.find("isSuperAdmin");
        a.principal = super != u.end() && super->is_boolean() && super->get<bool>();
        const auto active = u.find("active");
        // The two flags lean opposite ways: a record is principal only on a literal true, and
        // inactive only on a literal false, so a missing "active" counts as active.
        a.active = !(active != u.end() && active->is_boolean() && !active->get<bool>());
        const auto hash = u.find("passwordHash");
        if (hash != u.end() && hash->is_string()) a.password_hash = hash->get<std::string>();
        out.push_back(std::move(a));
    }
    return out;
}

Result<std::vector<LocalAccount>> read_local_users(sqlite3* kv, const DataKey* key) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(kv, "SELECT value FROM kv WHERE key = ? LIMIT 1", -1, &raw, nullptr) != SQLITE_OK)
        return fail(sqlite3_errmsg(kv));
    // Finalizes the statement on each return below. `stored` points into the statement's row, so
    // it must be parsed or unsealed before this goes out of scope.
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, kLocalUsersKey.data(), static_cast<int>(kLocalUsersKey.size()), SQLITE_STATIC);
    const int step = sqlite3_step(raw);
    if (step == SQLITE_DONE) return std::vector<LocalAccount>{};
    if (step != SQLITE_ROW) return fail(sqlite3_errmsg(kv));
    if (sqlite3_column_type(raw, 0) != SQLITE_TEXT) return fail("a lista de usuários não é texto");
    const std::string_view stored(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(raw, 0)));
    if (!stored.starts_with(kSealedPrefix)) return parse_local_users(stored);
    if (!key) return fail("a lista de usuários está cifrada e não há chave");
    const auto plain = open_sealed(*key, stored);
    if (!plain) return fail("a lista de usuários não abre com a chave");
    return parse_local_users(*plain);
}

SignInCheck check_sign_in(const std::vector<LocalAccount>& accounts, std::string_view name,
                          std::string_view password, std::string_view store) {
    const std::string wanted = normalize_login(name);
    const std::string wanted_store = js_trim(store);
    const LocalAccount* match = nullptr;
    for (const auto& a : accounts) {
        if (a.principal) {
            // The page repairs the principal (name "admin", active) before
            // every login, so only its first record and that name count.
            if (wanted == kPrincipalLogin) match = &a;
            break;
        }
    }
    // The principal's name is shut out here, so without a principal record "admin" ends as
    // NotFound even if a store user has that login. Otherwise the first account with both the
    // store and the login wins.
    if (!match && wanted != kPrincipalLogin) {
        for (const auto& a : accounts) {
            if (!a.store_id.empty() && a.store_id == wanted_store && a.login == wanted) {
                match = &a;
                break;
            }
        }
    }
    if (!match) {
        // Spend what a real check spends, so a guessed name is not told
        // apart from a wrong password by the time it takes.
        verify_password_hash(password, "pbkdf2:sha256:150000:00000000000000000000000000000000:");
        // The dummy hash above ends in a colon so that it splits into five parts and reaches the
        // derivation; its empty hash part cannot equal the derived digits.
        return {SignInAnswer::NotFound, std::nullopt};
    }
    // The principal's own active flag is ignored, in line with the page's repair of that record.
    if (!match->principal && !match->active) return {SignInAnswer::Inactive, std::nullopt};
    if (!verify_password_hash(password, match->password_hash))
        return {SignInAnswer::WrongPassword, std::nullopt};
    return {SignInAnswer::SignedIn, *match};
}

std::string SessionTokens::open(const LocalAccount& account) {
    std::array<unsigned char, 32> bytes{};
    platform::random_bytes(bytes);
    // 32 random bytes become a token of 64 hex digits.
    std::string token = hex_of(bytes.data(), bytes.size());
    std::lock_guard lock(mutex_);
    token_ = token;
    account_ = account;
    // The session's copy needs no hash, and account() hands that copy out.
    account_->password_hash.clear();
    return token;
}

bool SessionTokens::signed_in(std::string_view token) const {
    std::lock_guard lock(mutex_);
    // After close() the token is empty, and an empty argument would compare equal to it; the first
    // test keeps that from counting as signed in.
    return !token_.empty() && same_text(token_, token);
}

std::optional<LocalAccount> SessionTokens::account() const {
    std::lock_guard lock(mutex_);
    return account_;
}

void SessionTokens::close() {
    std::lock_guard lock(mutex_);
    token_.clear();
    account_.reset();
}

}  // namespace kestrova::ext
