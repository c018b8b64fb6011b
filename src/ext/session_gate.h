#pragma once
// Signed in or not, decided by the host: the page's script can do anything
// the bridge lets it, so the page's own login is only its face. `sign_in`
// checks the stored accounts here (accounts.h) and answers a random token;
// the page sends that token beside every call, and the bridge's gate
// (SessionGate, set on shell::Bridge) refuses what a signed-out page may
// not reach: the store's records, the files of the profile, the backups.
//
// What a signed-out page may still call is the start, the login page and
// the first run, listed once below (kSignedOutCommands, kSignedOutKvKeys).
// The SQL extension judges its own calls by the file an alias opened
// (sql.cpp), the gate here everything else.
//
// The session ends with sign_out and when the page's web process dies (the
// page loaded after it starts signed out); a reload keeps it, the page
// keeping its token for the tab. `session_alive` tells a page loaded again
// whether its token still holds.
//
// Threads: SessionGate::signed_in and judge run on the GTK thread and never
// block; the sign-in body and the account look-ups run on workers. The
// throttle counts on a steady clock, so a wall clock set a year ahead (or
// back) neither locks an account out nor lifts a lock early.
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ext/accounts.h"
#include "platform/result.h"
#include "shell/bridge.h"

namespace kestrova::ext {

class SqlStrands;

// The refusal a signed-out page gets; words a shop owner can act on.
inline constexpr std::string_view kSignInRequired =
    "Acesso negado: entre com seu usuário e senha para continuar.";
// A plain user list would put every password hash in clear beside the key.
inline constexpr std::string_view kPlainUsersRefused =
    "A lista de usuários só pode ser gravada cifrada enquanto existe a chave de dados.";

// The page's own login texts, answered by `sign_in` word for word.
inline constexpr std::string_view kMissingCredentials = "Informe e-mail e senha.";
inline constexpr std::string_view kInvalidStore = "Informe um store_id valido para entrar na loja correta.";
inline constexpr std::string_view kWrongPassword = "Senha incorreta.";
inline constexpr std::string_view kNotFound = "Cadastro nao encontrado para este e-mail e store_id.";
inline constexpr std::string_view kUserInactive = "Usuário desativado.";
// The user list could not be read: no guess either way.
inline constexpr std::string_view kAccountsUnreadable =
    "Não foi possível ler os usuários deste computador. Feche e abra o programa novamente.";
std::string throttled_text(std::chrono::milliseconds wait);

// The file of the installation-wide key-value table and the data key, as
// the page names them inside the data folder.
inline constexpr std::string_view kKvFileName = "kestrova-__global__.db";
inline constexpr std::string_view kKeyFolder = "secure";

// Own commands and bridge commands a signed-out page may call, and why.
// Everything absent here is refused before sign-in; the key files and the
// listing of folders are judged apart (first_run_file_call: only while no
// account exists), `sql|…` by sql.cpp.
inline constexpr std::array<std::string_view, 18> kSignedOutCommands{
    "sign_in",                  // the door itself
    "sign_out",                 // harmless, and a reload may send it
    "get_or_create_device_id",  // the start names the installation
    "log|log",                  // the start and the login page report
    "app|name",                 // the title and the about line
    "app|version",
    "app|identifier",
    "app|framework_version",
    "app|bundle_type",
    "dialog|message",  // the login page's own boxes
    "dialog|confirm",
    "path|resolve_directory",  // the start finds its folders (a name, no content)
    // The start picks its database files by their size and age and makes
    // their folder: what a file is, never what it holds.
    "fs|stat",
    "fs|lstat",
    "fs|exists",
    "fs|mkdir",
    // The start's update check and the mandatory-update overlay drawn over
    // the login: the host installs only a package signed with the program's
    // own key, whatever the page sends.
    "desktop_check_update",
    "desktop_install_update",
};
// The backups folder inside the data folder. Before sign-in the start may
// list it (names and dates, never a backup's content: the store-file check
// names the newest backup to restore) and remove the temporary files a
// killed backup write left there, by their own naming only.
inline constexpr std::string_view kBackupsFolder = "backups";
// The store files' folder: the start may set a store file it found empty
// aside under a stamped name (only an empty one).
inline constexpr std::string_view kDbFolder = "db";
bool is_stale_backup_temp(std::string_view name);

// Whole areas that carry nothing of the shop: the window, the page's own
// events and path arithmetic.
inline constexpr std::array<std::string_view, 3> kSignedOutAreas{"window|", "event|", "path|"};

// Keys of the kv table a signed-out page may read (and, where the start or
// the first run writes them, write). Matched whole, or as a prefix where the
// entry ends with ':'. Kept in one place with the reason for each.
struct SignedOutKey {
    std::string_view key;
    bool writable;
    std::string_view why;
};
inline constexpr std::array<SignedOutKey, 10> kSignedOutKvKeys{{
    {"local_users_v1", true, "sealed; the start copies it back, the first run creates the principal"},
    {"wizard_done", true, "the start decides between the wizard and the login page"},
    {"single_store_id", true, "the installation's store, which the login page fills in"},
    {"store_id", true, "its mirror"},
    {"device_id", true, "the installation's name, made at the first start"},
    {"print_profile_v1", false, "the start's print profile (no shop data)"},
    {"store_record_count:", true, "the start checks that the store file is the one it left"},
    {"store_file_incident:", true, "and records when it is not, to say so"},
    {"ui_pref:", false, "the login page's own look (theme, sounds)"},
    {"auto_backup_last_ms", false, "the start's backup alert says how old the last backup is (a time)"},
}};
const SignedOutKey* signed_out_kv_key(std::string_view key);

// The page's lock schedule: none up to 3 failures, then 5 s doubling per
// failure, 15 minutes from the tenth on; never longer than kLongestLock.
inline constexpr std::chrono::milliseconds kLongestLock{15 * 60 * 1000};
std::chrono::milliseconds lock_for_failures(int failures);

class SignInThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    explicit SignInThrottle(Clock now = [] { return std::chrono::steady_clock::now(); });
    // Zero when the key may try now; otherwise how long it still waits.
    std::chrono::milliseconds wait(const std::string& key);
    void failed(const std::string& key);
    void succeeded(const std::string& key);

private:
    struct Entry {
        int fails = 0;
        std::chrono::steady_clock::time_point locked_at{};
        std::chrono::milliseconds lock{0};
    };
    Clock now_;
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

// The throttle's key: the store (or "nostore"), ":", the name as the page
// normalises it.
std::string throttle_key(std::string_view name, std::string_view store);

// True for the page's store identifier form (a UUID, any version).
bool is_store_id(std::string_view store);

// "sign_in" and "sign_out" with the gate they open: one per program.
class SessionGate final : public shell::CallGate {
public:
    // data_dir: the profile's data folder; strands: the SQL bridge's aliases
    // (the user list is read in the kv alias's turn, after the page's writes).
    SessionGate(
        std::string data_dir, std::shared_ptr<SqlStrands> strands, shell::Runtime& runtime,
        SignInThrottle::Clock clock = [] { return std::chrono::steady_clock::now(); });

    bool signed_in(std::string_view token) const override;
    shell::GateVerdict judge(std::string_view cmd, const shell::Json& args, bool signed_in) const override;
    void when_no_account(std::function<void(bool none)> then) const override;

    // Worker thread: waits for the kv alias's turn.
    Result<shell::Json> sign_in(const shell::Json& args, std::string_view name);
    void sign_out();
    // Opens a session without a password: the sign-in's last step, and how
    // the contract runners begin a case signed in.
    std::string open_session(const LocalAccount& account) { return tokens_.open(account); }

    // The loaded user list (worker thread), or why it could not be read.
    Result<std::vector<LocalAccount>> accounts() const;
    std::string key_file() const;

private:
    bool first_run_file_call(std::string_view cmd, const shell::Json& args) const;
    bool start_backups_call(std::string_view cmd, const shell::Json& args) const;
    bool empty_store_aside_call(std::string_view cmd, const shell::Json& args) const;

    std::string data_dir_;
    std::shared_ptr<SqlStrands> strands_;
    shell::Runtime& runtime_;
    SessionTokens tokens_;
    SignInThrottle throttle_;
};

// Whether the list holds any account. A list that cannot be read counts as
// holding some: the first-run openings stay shut on a doubt.
bool any_account(const Result<std::vector<LocalAccount>>& list);

}  // namespace kestrova::ext
