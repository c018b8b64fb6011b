#pragma once
// The host's own reading of the local accounts, so that a sign-in can be
// judged where the page's script cannot reach: the user list as the page
// stores it (the kv entry "local_users_v1", sealed under the data key), the
// password hash forms the page writes and still accepts, and the lookup the
// page's login makes. The page stays the one that writes the list; this
// side only reads it, and every doubt (a list that does not open or parse)
// refuses the sign-in rather than guessing.
//
// Known differences from the page, none of which a list the page wrote
// meets: names are lower-cased in ASCII only, an iteration count must be
// written in plain decimal digits and at most kMaxIterations, a store user
// named "admin" never signs in (the page refuses to make one), and a list
// that is not a JSON array refuses every sign-in instead of falling back
// to the page's local copy.
#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "records/sql_records.h"

namespace kestrova::ext {

using records::DataKey;

inline constexpr std::string_view kLocalUsersKey = "local_users_v1";
inline constexpr std::string_view kPrincipalLogin = "admin";
inline constexpr std::uint32_t kMinIterations = 10000;
// Far above what the page writes (150000); a bound so that a planted hash
// cannot hold the host's worker for minutes.
inline constexpr std::uint32_t kMaxIterations = 10000000;

// The page's check: "pbkdf2:sha256:<iterations>:<salt hex>:<hash hex>" with
// at least kMinIterations, a bare lower-case SHA-256 hex digest, or
// "plain:<password>"; compared in time independent of where the texts differ.
bool verify_password_hash(std::string_view password, std::string_view stored);

// The page's login name: trimmed (JavaScript's white space) and lower-cased.
std::string normalize_login(std::string_view value);

struct LocalAccount {
    std::string id;
    std::string login;     // normalised e-mail, else user name
    std::string username;  // normalised user name
    std::string role;
    std::string store_id;  // trimmed; empty for the principal account
    bool principal = false;
    bool active = true;
    std::string password_hash;
};

// The user list's JSON text; elements that are not objects are skipped.
Result<std::vector<LocalAccount>> parse_local_users(std::string_view json_text);

// The list stored in the kv table; an absent entry is an empty list (no
// account yet). An "enc:v1:" value opens under the key or is an error.
Result<std::vector<LocalAccount>> read_local_users(sqlite3* kv, const DataKey* key);

enum class SignInAnswer { SignedIn, NotFound, Inactive, WrongPassword };

struct SignInCheck {
    SignInAnswer answer = SignInAnswer::NotFound;
    std::optional<LocalAccount> account;  // set when signed in
};

// The page's login order: the principal account answers to its user name
// (repaired to "admin" and active before every login); any other name must
// be a user of that store. A name that matches nobody and a wrong password
// both cost one hash derivation, so timing does not tell them apart.
SignInCheck check_sign_in(const std::vector<LocalAccount>& accounts, std::string_view name,
                          std::string_view password, std::string_view store);

// The signed-in session as the host knows it: one random token, answered to
// the sign-in and checked on every guarded call. Held only in memory, so a
// restart begins signed out.
class SessionTokens {
public:
    // A fresh token for the account; any earlier token stops being valid.
    std::string open(const LocalAccount& account);
    bool signed_in(std::string_view token) const;
    std::optional<LocalAccount> account() const;
    void close();

private:
    mutable std::mutex mutex_;
    std::string token_;
    std::optional<LocalAccount> account_;
};

}  // namespace kestrova::ext
