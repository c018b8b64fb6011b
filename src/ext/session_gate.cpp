/*
 * Decides what a page may call before sign-in, and runs the sign-in itself. judge looks at a
 * call's name and arguments and lets it pass, refuses it, or makes it depend on there being no
 * account; when_no_account settles that last case on a worker by loading the user list. sign_in
 * checks the fields, asks the throttle, reads the list in the kv alias's turn and opens a token,
 * which signed_in later recognises. Wrong answers feed the throttle and a success clears its
 * entry.
 */
#include "ext/session_gate.h"

#include <algorithm>
#include <filesystem>
#include <future>
#include <regex>

#include "ext/sql.h"
#include "shell/args.h"

namespace kestrova::ext {

namespace {

using Ms = std::chrono::milliseconds;

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The paths a file call names, whichever keys its command uses.
constexpr std::array<const char*, 5> kPathKeys{"path", "fromPath", "toPath", "oldPath", "newPath"};

// File calls the first run's key load makes beyond a file's metadata: it
// reads and writes the key files and lists the database folders to tell a
// lost key from no data. Nothing else of a file is reachable before sign-in.
constexpr std::array<std::string_view, 2> kKeyFileCommands{"fs|read_file", "fs|write_file"};
constexpr std::array<std::string_view, 2> kKeyFileNames{"crypto.key", "crypto.key.bak"};

// One argument named `key`, a string; nullopt when absent or of another type.
std::optional<std::filesystem::path> path_arg(const shell::Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    auto path = std::filesystem::path(it->get<std::string>()).lexically_normal();
    // A path ending in a slash has no file name, so "/d/backups/" becomes "/d/backups" and can
    // equal a folder built without the slash.
    if (!path.has_filename()) path = path.parent_path();
    return path;
}

}  // namespace

// The whole name must fit: ".backup-kestrova-a.170-2.tmp" does, but the same name without its
// leading dot or its ".tmp" ending does not. start_backups_call relies on this to limit what may
// be removed before sign-in.
bool is_stale_backup_temp(std::string_view name) {
    // The name a backup write uses before its rename: ".<backup name>.<ms>-<n>.tmp".
    static const std::regex temp(
        R"(^\.(?:backup-kestrova-|resgate-antes-restore-)[^/]+\.[0-9]+-[0-9]+\.tmp$)");
    return std::regex_match(name.begin(), name.end(), temp);
}

std::string throttled_text(Ms wait) {
    // Both divisions round up, so the text does not invite a try too early: 4001 ms shows 5s,
    // 59001 ms becomes 60 seconds and shows 1min, and 61 seconds show 2min.
    const auto seconds = (wait.count() + 999) / 1000;
    const std::string shown =
        seconds < 60 ? std::to_string(seconds) + "s" : std::to_string((seconds + 59) / 60) + "min";
    return "Muitas tentativas. Aguarde " + shown + " e tente novamente.";
}

const SignedOutKey* signed_out_kv_key(std::string_view key) {
    for (const auto& k : kSignedOutKvKeys) {
        // A prefix entry needs something after its colon: "ui_pref:theme" matches, the bare
        // "ui_pref:" does not.
        if (k.key.ends_with(':') ? key.starts_with(k.key) && key.size() > k.key.size() : key == k.key)
            return &k;
    }
    return nullptr;
}

Ms lock_for_failures(int failures) {
    if (failures <= 3) return Ms{0};
    // Returning here also keeps the shift below small. The fourth failure gives 5000 * 1 = 5 s,
    // the sixth 5000 * 4 = 20 s and the ninth 5000 * 32 = 160 s.
    if (failures >= 10) return kLongestLock;
    return std::min(Ms{5000} * (1 << (failures - 4)), Ms{300000});
}

SignInThrottle::SignInThrottle(Clock now) : now_(std::move(now)) {}

Ms SignInThrottle::wait(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end() || it->second.lock.count() == 0) return Ms{0};
    const auto now = now_();
    // A clock seen going back (it should not, being steady) lifts nothing
    // early and never holds longer than the lock itself.
    if (now < it->second.locked_at) it->second.locked_at = now;
    const auto passed = std::chrono::duration_cast<Ms>(now - it->second.locked_at);
    // With a 20 s lock and 5 s passed, 15 s remain. A lock that has run out answers zero but its
    // entry and count stay, so one more failure locks for longer instead of starting over.
    return passed >= it->second.lock ? Ms{0} : std::min(it->second.lock - passed, kLongestLock);
}

void SignInThrottle::failed(const std::string& key) {
    std::lock_guard lock(mutex_);
    Entry& e = entries_[key];
    // The lock stops growing at the tenth failure, so the cap changes no wait; it keeps the count
    // from overflowing.
    e.fails = std::min(e.fails + 1, 99);
    e.locked_at = now_();
    e.lock = lock_for_failures(e.fails);
    // A script trying names cannot grow this without bound.
    if (entries_.size() > 4096) {
        // Drops entries under four failures, which hold no lock, and spares the key just counted,
        // so the sweep itself lifts no lock. Taking the iterator erase returns keeps the loop
        // valid.
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.fails < 4 && it->first != key ? entries_.erase(it) : std::next(it);
    }
}

void SignInThrottle::succeeded(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::string throttle_key(std::string_view name, std::string_view store) {
    // The page keeps the store as typed (trimmed); only the name is lower-cased.
    std::string s(store);
    const auto first = s.find_first_not_of(" \t\r\n");
    const auto last = s.find_last_not_of(" \t\r\n");
    // A store of blanks alone gives npos, which substr would throw on. It ends up as "nostore",
    // which is_store_id turns down.
    s = first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    return (s.empty() ? std::string("nostore") : s) + ":" + normalize_login(name);
}

bool is_store_id(std::string_view store) {
    if (store.size() != 36) return false;
    for (std::size_t i = 0; i < store.size(); ++i) {
        // Dashes at these places split 32 hex digits into groups of 8, 4, 4, 4 and 12; with the
        // four dashes that makes the 36 characters required above.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? store[i] != '-' : !is_hex(store[i])) return false;
    }
    return true;
}

// Failure is tested first, so value() is not asked of a result that holds none.
bool any_account(const Result<std::vector<LocalAccount>>& list) { return !list || !list.value().empty(); }

SessionGate::SessionGate(std::string data_dir, std::shared_ptr<SqlStrands> strands, shell::Runtime& runtime,
                         SignInThrottle::Clock clock)
    : data_dir_(std::move(data_dir)),
      strands_(std::move(strands)),
      runtime_(runtime),
      throttle_(std::move(clock)) {}

bool SessionGate::signed_in(std::string_view token) const { return tokens_.signed_in(token); }

std::string SessionGate::key_file() const {
    return (std::filesystem::path(data_dir_) / kKeyFolder / "crypto.key").string();
}

// A true answer is not yet permission: judge turns it into AllowIfNoAccount, so an existing
// account still closes these calls.
bool SessionGate::first_run_file_call(std::string_view cmd, const shell::Json& args) const {
    // Names only; the file scope still decides which folders.
    if (cmd == "fs|read_dir") return true;
    if (std::find(kKeyFileCommands.begin(), kKeyFileCommands.end(), cmd) == kKeyFileCommands.end())
        return false;
    // Both sides are normalised before they are compared, so "secure/../db/x.db" counts as lying
    // in "db" and fails.
    const auto folder = (std::filesystem::path(data_dir_) / kKeyFolder).lexically_normal();
    bool named = false;
    for (const char* k : kPathKeys) {
        const auto it = args.find(k);
        if (it == args.end()) continue;
        // A path of another type cannot be judged, so it refuses the whole call rather than being
        // skipped like an absent key.
        if (!it->is_string()) return false;
        const auto path = std::filesystem::path(it->get<std::string>()).lexically_normal();
        const bool key_name = std::find(kKeyFileNames.begin(), kKeyFileNames.end(),
                                        path.filename().string()) != kKeyFileNames.end();
        // One of the two key files; the file scope still resolves links.
        const bool ok = path.parent_path() == folder && key_name;
        if (!ok) return false;
        named = true;
    }
    // Stays false when the call named no path at all, so a call with nothing to check is not let
    // through.
    return named;
}

bool SessionGate::empty_store_aside_call(std::string_view cmd, const shell::Json& args) const {
    // Only oldPath and newPath are judged below, so a call that also carries another path key is
    // turned down.
    if (cmd != "fs|rename" || args.contains("path") || args.contains("fromPath") || args.contains("toPath"))
        return false;
    const auto from = path_arg(args, "oldPath");
    const auto to = path_arg(args, "newPath");
    if (!from || !to) return false;
    const auto folder = (std::filesystem::path(data_dir_) / kDbFolder).lexically_normal();
    const std::string name = from->filename().string();
    if (from->parent_path() != folder || !name.starts_with("kestrova-") || !name.ends_with(".db"))
        return false;
    // The start keeps a store file it found empty beside its name, stamped:
    // "<file>.vazio-YYYYMMDD-HHMMSS". Nothing with content moves before sign-in.
    static const std::regex aside(R"(^\.vazio-[0-9]{8}-[0-9]{6}$)");
    const std::string target = to->string();
    const std::string prefix = from->string();
    // The new path must be the full old path plus the stamp. As the stamp has no slash, the file
    // stays in its folder and keeps its name in front.
    if (!target.starts_with(prefix) || !std::regex_match(target.substr(prefix.size()), aside)) return false;
    std::error_code ec;
    // The size is read only if a regular file is there, and an error at either step counts as a
    // no.
    return std::filesystem::is_regular_file(*from, ec) && std::filesystem::file_size(*from, ec) == 0 && !ec;
}

bool SessionGate::start_backups_call(std::string_view cmd, const shell::Json& args) const {
    if (cmd != "fs|read_dir" && cmd != "fs|remove") return false;
    // Only "path" is checked below, so a call bringing any other path key is turned down.
    for (const char* k : kPathKeys)
        if (std::string_view(k) != "path" && args.contains(k)) return false;
    const auto path = path_arg(args, "path");
    if (!path) return false;
    const auto folder = (std::filesystem::path(data_dir_) / kBackupsFolder).lexically_normal();
    if (cmd == "fs|read_dir") return *path == folder;
    // One leftover file, never a folder's whole tree.
    const auto options = args.find("options");
    if (options != args.end() && options->is_object()) {
        const auto recursive = options->find("recursive");
        // An absent flag or a plain false passes; true, or a value that is not a boolean, does
        // not.
        if (recursive != options->end() && !(recursive->is_boolean() && !recursive->get<bool>()))
            return false;
    }
    return path->parent_path() == folder && is_stale_backup_temp(path->filename().string());
}

// The order matters. start_backups_call comes before first_run_file_call, which accepts every
// folder listing but only while no account exists; the other way round, the start could no longer
// list the backups once an account was made. A call that matches nothing is refused.
shell::GateVerdict SessionGate::judge(std::string_view cmd, const shell::Json& args, bool signed_in) const {
    using Kind = shell::GateVerdict::Kind;
    // Asked by a page loaded again: whether the token it kept still holds.
    if (cmd == "session_alive")
        return signed_in ? shell::GateVerdict{}
                         : shell::GateVerdict{Kind::Refuse, std::string(kSignInRequired)};
    if (signed_in || cmd.starts_with("sql|")) return {};
    if (std::find(kSignedOutCommands.begin(), kSignedOutCommands.end(), cmd) != kSignedOutCommands.end())
        return {};
    // The entries end in "|", so a command matches by its whole area name and not by a longer name
    // that begins alike.
    for (auto area : kSignedOutAreas)
        if (cmd.starts_with(area)) return {};
    if (start_backups_call(cmd, args) || empty_store_aside_call(cmd, args)) return {};
    if (first_run_file_call(cmd, args)) return {Kind::AllowIfNoAccount, std::string(kSignInRequired)};
    return {Kind::Refuse, std::string(kSignInRequired)};
}

// Blocks the calling thread until the kv alias's turn has run. That wait is also why the queued
// work may use this object, and the promise is shared so that the callback can be copied.
Result<std::vector<LocalAccount>> SessionGate::accounts() const {
    auto promise = std::make_shared<std::promise<Result<std::vector<LocalAccount>>>>();
    auto answer = promise->get_future();
    strands_->with_kv([this, promise](sqlite3* kv) {
        // No kv database means no accounts, an empty list and not an error, which is what opens
        // the first-run calls.
        if (!kv) return promise->set_value(std::vector<LocalAccount>{});
        std::shared_ptr<const records::DataKey> key;
        // A key that fails to load is passed on as null, leaving the outcome to read_local_users.
        if (auto loaded = strands_->data_key(key_file())) key = loaded.value();
        promise->set_value(read_local_users(kv, key.get()));
    });
    return answer.get();
}

void SessionGate::when_no_account(std::function<void(bool none)> then) const {
    // The callback runs on a worker, not on the caller's thread, and the gate must outlive the
    // task because it is held by a bare pointer. An unreadable list reports false.
    runtime_.spawn([this, then = std::move(then)] { then(!any_account(accounts())); });
}

Result<shell::Json> SessionGate::sign_in(const shell::Json& args, std::string_view name) {
    auto user = shell::args::string(args, name, "name");
    if (!user) return fail(user.error());
    auto password = shell::args::string(args, name, "password");
    if (!password) return fail(password.error());
    auto store = shell::args::string(args, name, "store");
    if (!store) return fail(store.error());

    // The page's order: empty fields, the store's form, the throttle; none
    // of these counts as a failure.
    if (normalize_login(user.value()).empty() || password.value().empty())
        return fail(std::string(kMissingCredentials));
    const std::string key = throttle_key(user.value(), store.value());
    const std::string trimmed = key.substr(0, key.find(':'));
    if (!is_store_id(trimmed)) return fail(std::string(kInvalidStore));
    // Asked before the list is read, so a locked key costs no password check, and trying during
    // the wait does not lengthen it.
    if (const auto wait = throttle_.wait(key); wait.count() > 0) return fail(throttled_text(wait));

    const auto list = accounts();
    // A list that cannot be read says nothing about the password, so it is not counted as a
    // failure.
    if (!list) return fail(std::string(kAccountsUnreadable));
    const SignInCheck check = check_sign_in(list.value(), user.value(), password.value(), trimmed);
    switch (check.answer) {
        case SignInAnswer::SignedIn:
            break;
        case SignInAnswer::NotFound:
            // Unknown names are counted too, so they run into the same waits as real ones.
            throttle_.failed(key);
            return fail(std::string(kNotFound));
        case SignInAnswer::Inactive:
            throttle_.failed(key);
            return fail(std::string(kUserInactive));
        case SignInAnswer::WrongPassword:
            throttle_.failed(key);
            return fail(std::string(kWrongPassword));
    }
    // The other answers have returned by now. Clearing the entry means the next mistake counts as
    // the first again.
    throttle_.succeeded(key);
    const LocalAccount& a = *check.account;
    const std::string token = tokens_.open(a);
    // The principal is reported as "admin" whatever role is stored; other accounts keep their
    // stored role.
    return shell::Json{{"token", token},
                       {"id", a.id},
                       {"role", a.principal ? std::string("admin") : a.role},
                       {"principal", a.principal}};
}

void SessionGate::sign_out() { tokens_.close(); }

}  // namespace kestrova::ext
