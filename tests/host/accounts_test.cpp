// The host's own judgement of a sign-in: it must accept exactly the
// passwords the page accepts (hashes made by Web Crypto, legacy forms), read
// the user list the page sealed, find users by the page's rules and refuse
// a wrong password, and a session token must stop working once closed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ext/accounts.h"

using namespace kestrova::ext;
using namespace kestrova::records;
using Json = nlohmann::json;

namespace {

// Reads the file afresh on each call, so a test may change its copy without affecting another.
Json fixture() {
    std::ifstream in(std::string(KESTROVA_TEST_DATA) + "/host/fixtures/local_users.json");
    return Json::parse(in);
}

DataKey key_of(const Json& f) { return DataKey(forgiving_base64(f["key32"].get<std::string>()).value()); }

// An in-memory database with the kv table that read_local_users reads. It lives as long as the
// object, so each Kv starts empty and shares nothing with the others.
struct Kv {
    sqlite3* db = nullptr;
    Kv() {
        sqlite3_open(":memory:", &db);
        sqlite3_exec(db, "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT, updatedAt INTEGER)", nullptr,
                     nullptr, nullptr);
    }
    ~Kv() { sqlite3_close(db); }
    // Stores the value under the fixed key of the user list. The key is the primary key and this
    // is a plain INSERT whose result is not checked, so call it at most once per Kv; a second
    // value would not replace the first.
    void put(const std::string& value) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO kv(key, value, updatedAt) VALUES('local_users_v1', ?, 0)", -1, &s,
                           nullptr);
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text.
        sqlite3_bind_text(s, 1, value.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }
};

TEST(PasswordHashes, the_host_accepts_exactly_the_passwords_the_page_accepts) {
    struct Case {
        std::string password;
        std::string stored;
        bool ok;
    };
    std::vector<Case> cases;
    // The fixture's hashes bring their own expected outcome; the hand-written rows below join them
    // in one table.
    for (const auto& h : fixture()["hashes"])
        cases.push_back(
            {h["password"].get<std::string>(), h["stored"].get<std::string>(), h["ok"].get<bool>()});
    const std::string sha_abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = sha_abc;
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char. Digits pass unchanged, so only the letters a to f differ from sha_abc.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The rows also fix the edges of the legacy forms: "plain:" accepts the empty password, while
    // a stored "abc" without a prefix is refused even though it equals the password.
    cases.insert(cases.end(), {
                                  {"abc", sha_abc, true},
                                  {"abd", sha_abc, false},
                                  {"abc", upper, false},  // a digest stored in upper case never matches
                                  {"abc", "plain:abc", true},
                                  {"abc ", "plain:abc", false},
                                  {"", "plain:", true},
                                  {"abc", "abc", false},
                                  {"abc", "", false},
                                  {"abc", "pbkdf2:sha256:9999:00:" + std::string(64, '0'), false},
                                  {"abc", "pbkdf2:sha256:x:00:" + std::string(64, '0'), false},
                                  {"abc", "pbkdf2:sha1:10000:00:" + std::string(64, '0'), false},
                              });
    for (const auto& c : cases)
        EXPECT_EQ(verify_password_hash(c.password, c.stored), c.ok) << c.password << " / " << c.stored;
}

TEST(PasswordHashes, a_hash_of_the_right_password_with_one_digit_changed_does_not_verify) {
    const std::string stored = fixture()["hashes"][0]["stored"].get<std::string>();
    // Shows first that the untouched hash verifies; otherwise the refusals below could pass for an
    // unrelated reason.
    ASSERT_TRUE(verify_password_hash("abc", stored));
    std::string bent = stored;
    // Picks a digit that is sure to differ: a final '0' becomes '1' and anything else becomes '0'.
    bent.back() = bent.back() == '0' ? '1' : '0';
    EXPECT_FALSE(verify_password_hash("abc", bent));
    // One digit too many must fail as well, which a comparison of just the leading digits would
    // miss.
    EXPECT_FALSE(verify_password_hash("abc", stored + "0"));
}

TEST(UserList, the_list_the_page_sealed_opens_and_a_foreign_key_or_damage_is_an_error) {
    const Json f = fixture();
    const DataKey key = key_of(f);
    Kv kv;
    kv.put(f["stored"].get<std::string>());
    auto users = read_local_users(kv.db, &key);
    ASSERT_TRUE(users) << users.error();
    // Stops the test on a wrong count, because the checks below index up to element 4.
    ASSERT_EQ(users.value().size(), 5u);
    EXPECT_TRUE(users.value()[0].principal);
    EXPECT_EQ(users.value()[1].store_id, f["store"].get<std::string>());
    EXPECT_FALSE(users.value()[4].active);

    DataKey other(std::vector<unsigned char>(32, 7));
    EXPECT_FALSE(read_local_users(kv.db, &other));
    // A sealed list without a key has to be an error and not an empty list, which would look like
    // a shop with no accounts.
    EXPECT_FALSE(read_local_users(kv.db, nullptr));
}

TEST(UserList, no_entry_is_no_account_and_a_plain_or_broken_entry_is_read_as_the_page_reads_it) {
    Kv empty;
    // No key is needed here, as there is nothing to open.
    auto none = read_local_users(empty.db, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none.value().empty());

    Kv plain;
    plain.put(
        R"([{"id":"1","email":"  Dona@Loja.com.br ","storeId":" s1 ","passwordHash":"plain:x"}, 3, null])");
    auto read = read_local_users(plain.db, nullptr);
    ASSERT_TRUE(read);
    // The entries 3 and null are not objects and are skipped without spoiling the list. The
    // remaining one comes back with its login trimmed and in lower case and its store id trimmed.
    ASSERT_EQ(read.value().size(), 1u);
    EXPECT_EQ(read.value()[0].login, "dona@loja.com.br");
    EXPECT_EQ(read.value()[0].store_id, "s1");

    // The last text is valid JSON, but a string that contains "[]" and not a list, so it is
    // refused like the object and the non-JSON text.
    for (const char* bad : {"{}", "not json", "\"[]\""}) {
        Kv broken;
        broken.put(bad);
        EXPECT_FALSE(read_local_users(broken.db, nullptr)) << bad;
    }
}

TEST(SignIn, each_account_signs_in_only_with_its_password_its_store_and_while_active) {
    const Json f = fixture();
    const auto users = parse_local_users(f["plain"].get<std::string>()).value();
    const std::string store = f["store"].get<std::string>();
    const std::string other = f["otherStore"].get<std::string>();
    struct Case {
        std::string name;
        std::string password;
        std::string store;
        SignInAnswer answer;
    };
    // The right password with another store answers NotFound, not WrongPassword, so the store
    // takes part in finding the user before the password matters. Names and store ids are matched
    // without their outer spaces, and names without regard to case.
    const std::vector<Case> cases = {
        {"admin", "Principal#2026", store, SignInAnswer::SignedIn},
        {" ADMIN ", "Principal#2026", other, SignInAnswer::SignedIn},  // the principal signs in to any store
        {"admin", "principal#2026", store, SignInAnswer::WrongPassword},
        {"admin", "Principal#2026 ", store, SignInAnswer::WrongPassword},  // the password is not trimmed
        {"Dona@Loja.com.br", "Senha da dona", " " + store + " ", SignInAnswer::SignedIn},
        {"dona@loja.com.br", "senha da dona", store, SignInAnswer::WrongPassword},
        {"dona@loja.com.br", "Senha da dona", other, SignInAnswer::NotFound},
        {"caixa@loja.com.br", "caixa123", store, SignInAnswer::SignedIn},
        {"caixa@loja.com.br", "caixa124", store, SignInAnswer::WrongPassword},
        {"tec@loja.com.br", "bancada9", store, SignInAnswer::SignedIn},
        {"saiu@loja.com.br", "ex-funcionario", store, SignInAnswer::Inactive},
        {"ninguem@loja.com.br", "x", store, SignInAnswer::NotFound},
        {"", "Principal#2026", store, SignInAnswer::NotFound},
    };
    for (const auto& c : cases) {
        const auto check = check_sign_in(users, c.name, c.password, c.store);
        EXPECT_EQ(check.answer, c.answer) << c.name << " / " << c.password;
        // An account is handed over exactly when the answer is SignedIn; every refusal must leave
        // it empty.
        EXPECT_EQ(check.account.has_value(), c.answer == SignInAnswer::SignedIn) << c.name;
    }
}

// Password and store both fit the stored user, so the refusal can come only from the name "admin"
// being kept for a principal account. With an empty list the answer is the same.
TEST(SignIn, without_a_principal_account_the_name_admin_matches_no_store_user) {
    const auto users =
        parse_local_users(R"([{"id":"1","email":"admin","storeId":"s1","passwordHash":"plain:x"}])").value();
    EXPECT_EQ(check_sign_in(users, "admin", "x", "s1").answer, SignInAnswer::NotFound);
    EXPECT_EQ(check_sign_in({}, "admin", "x", "s1").answer, SignInAnswer::NotFound);
}

TEST(Sessions, a_token_is_valid_only_until_the_session_closes_or_another_opens) {
    SessionTokens sessions;
    LocalAccount dona;
    dona.id = "u-dona";
    dona.password_hash = "plain:x";
    // With no session open there is no token, and an empty text must not pass as equal to it.
    EXPECT_FALSE(sessions.signed_in(""));
    const std::string first = sessions.open(dona);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_TRUE(sessions.signed_in(first));
    EXPECT_FALSE(sessions.signed_in(""));
    // A prefix one character short of the 64 is refused, so the whole token has to match.
    EXPECT_FALSE(sessions.signed_in(first.substr(0, 63)));
    // The session keeps the account without its password hash, although the one passed to open had
    // it set.
    EXPECT_TRUE(sessions.account()->password_hash.empty());
    // Opening again for the same account makes a new token and ends the first, so one session at
    // most is valid at a time.
    const std::string second = sessions.open(dona);
    EXPECT_NE(first, second);
    EXPECT_FALSE(sessions.signed_in(first));
    EXPECT_TRUE(sessions.signed_in(second));
    sessions.close();
    EXPECT_FALSE(sessions.signed_in(second));
    EXPECT_FALSE(sessions.account().has_value());
}

}  // namespace
