// The sign-in the host enforces: a signed-out page reaches only what the
// start, the login and the first run need; a token that is wrong, absent or
// from a closed session opens nothing; the throttle holds under clock jumps
// and never locks longer than the longest lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge_harness.h"
#include "ext/session_gate.h"
#include "records/sql_records.h"

using namespace kestrova;
using namespace kestrova::testing;
using namespace std::chrono_literals;

namespace {

// Parsed again on every call, so no test can change the data another one reads. The tests use its
// data key, its sealed user list and its store name.
Json fixture() {
    std::ifstream in(std::string(KESTROVA_TEST_DATA) + "/host/fixtures/local_users.json");
    return Json::parse(in);
}

// What the gate allows depends on the statement as well as on the key: this form with a permitted
// key passes while signed out, and another SELECT on the same table does not.
const std::string kKvGet = "SELECT value FROM kv WHERE key = ? LIMIT 1";
// Inserts a key or replaces its value, so the same statement serves for the first user list and
// for a later one. The bound values are key, value and time, in that order.
const std::string kKvSet =
    "INSERT INTO kv(key, value, updatedAt) VALUES(?, ?, ?) ON CONFLICT(key) DO UPDATE SET value = "
    "excluded.value, updatedAt = excluded.updatedAt";

// A profile as the page leaves it: the key file, the key-value file with the
// sealed user list (or none) and a store file with one record.
struct Profile {
    TestHost host;
    std::string kv;
    std::string store;
    std::string key_path;

    // Leaves a profile with the gate switched on and nobody signed in. Without accounts the kv
    // table exists but holds no user list, which is what the tests treat as the first run.
    explicit Profile(bool with_accounts) {
        const Json f = fixture();
        const auto secure = std::filesystem::path(host.folders.data) / "secure";
        std::filesystem::create_directories(secure);
        key_path = (secure / "crypto.key").string();
        const auto key = *records::forgiving_base64(f["key32"].get<std::string>());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the key is on disk before a later call reads it.
        std::ofstream(key_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(key.data()), static_cast<std::streamsize>(key.size()));
        // SQLite creates a missing database file but not a missing folder, so the folder comes
        // first.
        std::filesystem::create_directories(std::filesystem::path(host.folders.data) / "db");
        kv = "sqlite::" + host.folders.data + "/db/kestrova-__global__.db";
        store = "sqlite::" + host.folders.data + "/db/kestrova-" + f["store"].get<std::string>() + ".db";
        must(host.call("sql|load", {{"db", kv}}));
        must(host.call("sql|load", {{"db", store}}));
        // Run in order: the record can be inserted only after its table has been made.
        for (const auto& [db, sql] : std::vector<std::pair<std::string, std::string>>{
                 {kv,
                  "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, updatedAt "
                  "INTEGER NOT NULL)"},
                 {store,
                  "CREATE TABLE IF NOT EXISTS records (pk TEXT PRIMARY KEY, tableKey TEXT NOT NULL, id "
                  "TEXT NOT NULL, value TEXT NOT NULL, updatedAt INTEGER NOT NULL)"},
                 {store, "INSERT INTO records VALUES('clientes::1', 'clientes', '1', '{\"cpf\":\"1\"}', 0)"}})
            must(host.call("sql|execute", {{"db", db}, {"query", sql}}));
        if (with_accounts)
            must(host.call("sql|execute",
                           {{"db", kv}, {"query", kKvSet}, {"values", {"local_users_v1", f["stored"], 0}}}));
        // This comes last because the gate would refuse the setup's own statements, such as
        // creating the tables and inserting the record.
        host.enable_sign_in();
    }
    // A separate void function, because the ASSERT macros return without a value and so do not
    // compile inside a constructor.
    static void must(const Answer& a) { ASSERT_TRUE(a.ok) << a.error; }
    // Returns the answer without storing its token, so the host stays signed out until a test puts
    // the token into host.session.
    Answer sign_in(const std::string& name, const std::string& password) {
        return host.call("sign_in", {{"name", name}, {"password", password}, {"store", fixture()["store"]}});
    }
};

// Compares the exact text, so a call that gets past the gate and then fails for another reason,
// such as a missing file, does not count as refused.
bool refused_for_sign_in(const Answer& a) { return !a.ok && a.error == ext::kSignInRequired; }

TEST(SignedOutGate, each_command_is_refused_or_allowed_by_whether_the_page_signed_in) {
    struct Case {
        const char* what;
        std::string cmd;
        // The arguments are made by a function because they contain paths in the profile's own
        // folder, which are known only once it has been built.
        std::function<Json(const Profile&)> args;
        bool accounts;            // an account exists in the profile
        bool allowed_signed_out;  // and with a session every case is let through
    };
    const auto kv_get = [](const char* key) {
        return [key](const Profile& p) { return Json{{"db", p.kv}, {"query", kKvGet}, {"values", {key}}}; };
    };
    const auto key_file = [](const Profile& p) { return Json{{"path", p.key_path}}; };
    // Many rows come in pairs that differ in one thing: the key, the command, an option or whether
    // an account exists. Such a pair fixes what the gate decides by, so a row should be changed
    // together with its partner.
    const std::vector<Case> cases = {
        // the store's records
        {"a collection read", "sql|select",
         [](const Profile& p) {
             return Json{{"db", p.store}, {"query", "SELECT value FROM records"}};
         },
         true, false},
        {"a bulk load", "sql|load_records",
         [](const Profile& p) {
             return Json{{"db", p.store}, {"tableKey", "clientes"}, {"keyFile", nullptr}};
         },
         true, false},
        {"a window read", "sql|window_get",
         [](const Profile& p) {
             return Json{{"db", p.store}, {"keyFile", nullptr}, {"tableKey", "clientes"}, {"id", "1"}};
         },
         true, false},
        {"a transaction", "sql|begin",
         [](const Profile& p) {
             return Json{{"db", p.store}};
         },
         true, false},
        {"a store write", "sql|execute",
         [](const Profile& p) {
             return Json{{"db", p.store}, {"query", "DELETE FROM records"}};
         },
         true, false},
        {"the schema on a store file", "sql|execute",
         [](const Profile& p) {
             // Unlike the DELETE above, this statement neither returns nor changes a record, so it
             // may run before the login although it goes to the store file.
             return Json{{"db", p.store},
                         {"query", "CREATE INDEX IF NOT EXISTS idx_records_tableKey ON records(tableKey);"}};
         },
         true, true},
        // the key-value file
        {"the sealed user list", "sql|select", kv_get("local_users_v1"), true, true},
        {"the wizard flag", "sql|select", kv_get("wizard_done"), true, true},
        {"a company row", "sql|select", kv_get("company_row:x"), true, false},
        {"any other statement on the kv file", "sql|select",
         [](const Profile& p) {
             // The permitted reads name one key each. This one would return every row of the file,
             // those refused by key included.
             return Json{{"db", p.kv}, {"query", "SELECT * FROM kv"}};
         },
         true, false},
        {"a new user list over an existing one", "sql|execute",
         [](const Profile& p) {
             return Json{{"db", p.kv}, {"query", kKvSet}, {"values", {"local_users_v1", "enc:v1:a:b", 1}}};
         },
         true, false},
        {"the first run's user list", "sql|execute",
         [](const Profile& p) {
             // Same statement and values as the row before. With no account yet the first user may
             // be stored; once a list exists, the same call would replace the accounts and is
             // refused.
             return Json{{"db", p.kv}, {"query", kKvSet}, {"values", {"local_users_v1", "enc:v1:a:b", 1}}};
         },
         false, true},
        // files and backups
        {"the key file with an account", "fs|read_file", key_file, true, false},
        {"the key file on the first run", "fs|read_file", key_file, false, true},
        {"the key file by another command", "fs|read_text_file", key_file, false, false},
        {"another file of the profile", "fs|read_file",
         [](const Profile& p) {
             // This is the command that may read the key file on the first run, so the permission
             // has to hang on the path and not on the command alone.
             return Json{{"path", p.host.folders.data + "/db/kestrova-__global__.db"}};
         },
         false, false},
        {"a folder's names on the first run", "fs|read_dir",
         [](const Profile& p) {
             return Json{{"path", p.host.folders.data}};
         },
         false, true},
        {"a folder's names once an account exists", "fs|read_dir",
         [](const Profile& p) {
             return Json{{"path", p.host.folders.data}};
         },
         true, false},
        {"a file's metadata", "fs|stat",
         [](const Profile& p) {
             // Allowed even with an account, where reading the same path is refused: it tells
             // about the file but not what is in it.
             return Json{{"path", p.key_path}};
         },
         true, true},
        {"a write beside the key", "fs|write_file",
         [](const Profile& p) {
             return Json{{"path", p.key_path + ".x"}, {"data", ""}};
         },
         false, false},
        {"a backup", "backup|export", [](const Profile&) { return Json::object(); }, false, false},
        // the backups folder: its names for the start's store-file check, and
        // a killed write's leftover; never a backup's content
        {"the backups folder's names", "fs|read_dir",
         [](const Profile& p) {
             // The path ends in "/", so the comparison with the backups folder has to ignore a
             // trailing slash.
             return Json{{"path", p.host.folders.data + "/backups/"}};
         },
         true, true},
        {"a folder reached through the backups folder", "fs|read_dir",
         [](const Profile& p) {
             // As text this begins with the backups folder, yet ".." takes it to "db". Comparing
             // prefixes without resolving the dots would let it through.
             return Json{{"path", p.host.folders.data + "/backups/../db"}};
         },
         true, false},
        {"a backup's content", "fs|read_file",
         [](const Profile& p) {
             return Json{{"path", p.host.folders.data + "/backups/backup-kestrova-2026-06-19.json.gz"}};
         },
         true, false},
        {"a killed backup write's leftover", "fs|remove",
         [](const Profile& p) {
             // The leading dot and the ".tmp" ending set this name apart from a finished backup,
             // whose removal is refused further down.
             return Json{{"path", p.host.folders.data +
                                      "/backups/.backup-kestrova-2026.json.gz.1760000000000-1.tmp"}};
         },
         true, true},
        {"that leftover removed with a tree below it", "fs|remove",
         [](const Profile& p) {
             // The path is the one just allowed, so the recursive option alone turns the answer
             // round.
             return Json{
                 {"path", p.host.folders.data + "/backups/.backup-kestrova-2026.json.gz.1760000000000-1.tmp"},
                 {"options", {{"recursive", true}}}};
         },
         true, false},
        {"a finished backup removed", "fs|remove",
         [](const Profile& p) {
             return Json{{"path", p.host.folders.data + "/backups/backup-kestrova-2026-06-19.json.gz"}};
         },
         true, false},
        {"the last backup's time", "sql|select", kv_get("auto_backup_last_ms"), true, true},
        {"the last backup's time rewritten", "sql|execute",
         [](const Profile& p) {
             // Reading this key is allowed in the row before, so permission to read a key does not
             // carry over to writing it.
             return Json{{"db", p.kv}, {"query", kKvSet}, {"values", {"auto_backup_last_ms", "1", 1}}};
         },
         true, false},
        // the start's update check and the overlay's install over the login
        {"the update check", "desktop_check_update", [](const Profile&) { return Json::object(); }, true,
         true},
        // the program's own commands and the harmless areas
        {"the printers", "list_printers", [](const Profile&) { return Json::object(); }, true, false},
        {"the device id", "get_or_create_device_id", [](const Profile&) { return Json::object(); }, true,
         true},
        {"the version", "app|version", [](const Profile&) { return Json::object(); }, true, true},
        {"a log line", "log|log",
         [](const Profile&) {
             return Json{{"level", "info"}, {"message", "x"}};
         },
         true, true},
    };
    for (const auto& c : cases) {
        // Each case gets its own profile, because some of the commands delete or overwrite what
        // another case relies on.
        Profile p(c.accounts);
        const Answer out = p.host.call(c.cmd, c.args(p));
        // Only the sign-in refusal is compared. A command on a file that was never created fails
        // in its own way and still counts as let through.
        EXPECT_EQ(refused_for_sign_in(out), !c.allowed_signed_out) << c.what << ": " << out.error;
        // Opens a session directly, without a password, so the cases also work in a profile that
        // has no account to sign in with.
        p.host.session = p.host.sessions->open_session(ext::LocalAccount{});
        const Answer in = p.host.call(c.cmd, c.args(p));
        EXPECT_FALSE(refused_for_sign_in(in)) << c.what << " signed in";
    }
}

TEST(SignedOutGate, a_token_that_is_wrong_absent_or_from_a_closed_session_opens_nothing) {
    Profile p(true);
    // The same harmless read is used for every token, so a change in the answer can come only from
    // the session.
    const Json read{{"db", p.store}, {"query", "SELECT count(*) AS n FROM records"}};
    const Answer in = p.sign_in("admin", "Principal#2026");
    ASSERT_TRUE(in.ok) << in.error;
    EXPECT_EQ(in.value["id"], "u-admin");
    EXPECT_EQ(in.value["role"], "admin");
    const std::string token = in.value["token"].get<std::string>();

    // An empty token, one that lacks its first character, one with a character too many and one
    // made up from zeros. The two near misses would pass a comparison that looked at only a part
    // of the token.
    for (const std::string& sent : {std::string(), token.substr(1), token + "0", std::string(64, '0')}) {
        p.host.session = sent;
        EXPECT_TRUE(refused_for_sign_in(p.host.call("sql|select", read))) << sent;
    }
    p.host.session = token;
    // The right token still works after four wrong ones, so a bad attempt does not close the
    // session.
    EXPECT_TRUE(p.host.call("sql|select", read).ok);
    EXPECT_EQ(p.host.call("session_alive").value, true);
    EXPECT_TRUE(p.host.call("sign_out").ok);
    // The token is still set on the host at this point, so the refusal comes from the session
    // having been closed.
    EXPECT_TRUE(refused_for_sign_in(p.host.call("sql|select", read)));
    // Asking whether the session is alive needs a session itself, so the answer is the sign-in
    // refusal and not the value false.
    EXPECT_TRUE(refused_for_sign_in(p.host.call("session_alive"))) << "a page loaded again learns it";
}

TEST(SignIn, the_host_answers_the_pages_own_refusals_and_counts_failures) {
    Profile p(true);
    const std::string store = fixture()["store"].get<std::string>();
    struct Case {
        std::string name, password, store, error;
    };
    // Each row reaches a different check: missing input, a foreign store, a wrong password, an
    // unknown name and a disabled account. No name fails often enough here to be locked, so the
    // throttle's text cannot mask the expected one.
    const std::vector<Case> cases = {
        {"", "x", store, "Informe e-mail e senha."},
        {"admin", "", store, "Informe e-mail e senha."},
        {"admin", "x", "loja", "Informe um store_id valido para entrar na loja correta."},
        {"admin", "errada", store, "Senha incorreta."},
        {"ninguem@loja.com.br", "x", store, "Cadastro nao encontrado para este e-mail e store_id."},
        {"saiu@loja.com.br", "ex-funcionario", store, "Usuário desativado."},
    };
    for (const auto& c : cases) {
        const Answer a =
            p.host.call("sign_in", {{"name", c.name}, {"password", c.password}, {"store", c.store}});
        EXPECT_FALSE(a.ok) << c.name;
        EXPECT_EQ(a.error, c.error) << c.name;
    }
    // Three more wrong passwords for one name: the fourth locks it, the
    // right password included, while another name still signs in.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.sign_in("caixa@loja.com.br", "errada").error, "Senha incorreta.");
    // The fourth failure still gets the ordinary answer. The lock it sets is felt only by the next
    // attempt.
    EXPECT_EQ(p.sign_in("caixa@loja.com.br", "errada").error, "Senha incorreta.");
    // The lock has to be tested before the password, or the answer would tell a guesser that this
    // one was right.
    EXPECT_EQ(p.sign_in("caixa@loja.com.br", "caixa123").error,
              "Muitas tentativas. Aguarde 5s e tente novamente.");
    EXPECT_TRUE(p.sign_in("Dona@Loja.com.br", "Senha da dona").ok);
}

TEST(SignIn, a_user_list_that_does_not_open_refuses_every_sign_in) {
    Profile p(true);
    // Another key: the sealed list no longer opens.
    std::ofstream(p.key_path, std::ios::binary | std::ios::trunc) << std::string(32, 'k');
    // The credentials are the ones that work in the token test, so only the replaced key can make
    // this fail.
    const Answer a = p.sign_in("admin", "Principal#2026");
    EXPECT_FALSE(a.ok);
    // The page gets an error of its own here, so an unreadable list is not mistaken for a wrong
    // password or for a first run without users.
    EXPECT_EQ(a.error, ext::kAccountsUnreadable);
}

TEST(UserList, a_plain_user_list_is_refused_while_a_data_key_exists_even_signed_in) {
    Profile p(true);
    // With an open session the gate lets the write through, so the refusal below has to come from
    // the rule about plain lists.
    p.host.session = p.host.sessions->open_session(ext::LocalAccount{});
    const Answer plain = p.host.call(
        "sql|execute", {{"db", p.kv}, {"query", kKvSet}, {"values", {"local_users_v1", "[]", 1}}});
    EXPECT_FALSE(plain.ok);
    EXPECT_EQ(plain.error, ext::kPlainUsersRefused);
    // The statement and key are the same and only the value differs, being the sealed text. This
    // shows that the rule looks at the value and does not block every change of the list.
    EXPECT_TRUE(
        p.host
            .call("sql|execute",
                  {{"db", p.kv}, {"query", kKvSet}, {"values", {"local_users_v1", fixture()["stored"], 2}}})
            .ok);
}

TEST(Throttle, a_clock_that_jumps_never_locks_longer_than_the_lock_and_never_lifts_it_early) {
    // The throttle reads this variable through the callback, so the test moves time by changing
    // it. Setting it back a year, 8760 h, goes below zero, which a time point can hold because its
    // count is signed.
    auto now = std::chrono::steady_clock::time_point{} + 1000h;
    ext::SignInThrottle t([&] { return now; });
    const std::string k = "s:admin";
    struct Case {
        const char* what;
        int failures;                    // in total so far
        std::chrono::milliseconds move;  // the clock moves by this, then
        std::chrono::milliseconds wait;  // the throttle answers this
    };
    // The rows build on each other. After 2 s of a 5 s lock 3 s are left; with the clock a year
    // back the remainder would be a year and 3 s, and is cut to 5 s. Moving ahead again gives 0
    // and not 3 s, so asking for the wait must also have moved the lock's start to the earlier
    // time. The last two rows show the same for 15 minutes.
    const std::vector<Case> cases = {
        {"three failures lock nothing", 3, 0ms, 0ms},
        {"the fourth locks 5 s", 4, 0ms, 5000ms},
        {"two seconds later", 4, 2000ms, 3000ms},
        {"the clock set back a year", 4, -8760h, 5000ms},
        {"the clock set ahead a year", 4, 8760h, 0ms},
        {"the tenth failure locks 15 minutes", 10, 0ms, ext::kLongestLock},
        {"set back a day after the lock", 10, -24h, ext::kLongestLock},
        {"and past the lock", 10, 15min, 0ms},
    };
    int failures = 0;
    for (const auto& c : cases) {
        // The failure count is a running total, so the row with 10 adds six to the four already
        // there, and rows that repeat a number add none.
        while (failures < c.failures) {
            t.failed(k);
            ++failures;
        }
        // The clock moves after the failures are recorded, so a row's move is time passed since
        // its lock was set.
        now += c.move;
        EXPECT_EQ(t.wait(k), c.wait) << c.what;
        EXPECT_LE(t.wait(k), ext::kLongestLock) << c.what;
    }
    t.succeeded(k);
    t.failed(k);
    // Without the reset this would be the eleventh failure and lock for the longest time. As the
    // first of a new count it locks nothing.
    EXPECT_EQ(t.wait(k), 0ms) << "a success starts the count again";
}

TEST(Throttle, the_lock_schedule_is_the_pages) {
    // The fourth failure costs 5 s and each further one doubles that: the eighth gives 5 s times
    // 16, or 80 s, and the ninth 160 s. The tenth leaves the doubling, which would give 320 s, and
    // goes to 900 s, where it stays however many follow.
    const std::vector<std::pair<int, long>> schedule = {{1, 0},     {3, 0},      {4, 5000},    {5, 10000},
                                                        {8, 80000}, {9, 160000}, {10, 900000}, {99, 900000}};
    for (const auto& [n, ms] : schedule) EXPECT_EQ(ext::lock_for_failures(n).count(), ms) << n;
    EXPECT_EQ(ext::throttled_text(5000ms), "Muitas tentativas. Aguarde 5s e tente novamente.");
    // 160 s is 2 min 40 s. The text says 3 and not 2 minutes, so a user who waits as told does not
    // come back too early.
    EXPECT_EQ(ext::throttled_text(160000ms), "Muitas tentativas. Aguarde 3min e tente novamente.");
}

}  // namespace
