/*
 * Serves the page's backup commands: it checks the arguments, resolves paths and keys, and leaves
 * the work on records and documents to the backup functions. Commands that need a database run on
 * the strand of the alias the call names; the others run on workers. A restore from a file goes in
 * steps: a pick yields a token for a path, opening that token yields a second token for a held
 * document, and the restore and its attachments name that second token until it is dropped or
 * replaced. The two slots behind these tokens are shared by the handlers and each has its own
 * mutex.
 */
#include "ext/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backup/document.h"
#include "backup/restore.h"
#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/random.h"
#include "platform/text.h"
#include "shell/args.h"

namespace kestrova::ext {

namespace {

using shell::Json;

// The data folder's backups folder, made private when missing.
Result<std::string> backups_folder(const std::string& data_dir) {
    // A folder that is already there counts as success and keeps the mode it has. Just this last
    // level is made, so the data folder itself must exist.
    std::string folder = data_dir + "/" + std::string(backup::kBackupsFolder);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(platform::os_error_text(errno));
    return folder;
}

// The name is judged before the folder is made, so a refused name leaves nothing on disk. With the
// data folder "/d", the name "a.db" becomes "/d/backups/a.db"; whether that file exists is left to
// the caller's next step.
Result<std::string> rescue_path(const std::string& data_dir, const Json& args, std::string_view cmd,
                                std::string_view key) {
    auto name = shell::args::string(args, cmd, key);
    if (!name) return fail(name.error());
    if (!backup::is_rescue_name(name.value())) return fail(std::string(kBadRescueName) + ": " + name.value());
    auto folder = backups_folder(data_dir);
    if (!folder) return fail(folder.error());
    return folder.value() + "/" + name.value();
}

// Gathers the arguments of a restore and stops at the first bad one. The joined texts go into the
// caller's `texts` while the request's own `texts` view stays unset, because a view to a local
// string would dangle on return; the caller must point it at its string before using the request.
Result<backup::RestoreRequest> restore_request(const shell::Call& call, std::string& texts) {
    backup::RestoreRequest r;
    auto clear = shell::args::value(call.args, call.cmd, "clear");
    if (!clear) return fail(clear.error());
    if (!clear.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "clear", shell::args::type_reason(clear.value(), "a sequence")));
    for (const auto& k : clear.value()) {
        if (!k.is_string()) return fail(shell::args::invalid(call.cmd, "clear", shell::args::unexpected(k)));
        r.clear.push_back(k.get<std::string>());
    }
    auto tables = shell::args::value(call.args, call.cmd, "tables");
    if (!tables) return fail(tables.error());
    if (!tables.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "tables", shell::args::type_reason(tables.value(), "a sequence")));
    for (const auto& t : tables.value()) {
        // The row count must be an unsigned integer, so -1 and 2.5 are refused along with a
        // missing field. The counts are not compared with the number of ids here.
        if (!t.is_object() || !t.contains("tableKey") || !t["tableKey"].is_string() || !t.contains("rows") ||
            !t["rows"].is_number_unsigned())
            return fail(shell::args::invalid(call.cmd, "tables", shell::args::unexpected(t)));
        r.tables.push_back({t["tableKey"].get<std::string>(), t["rows"].get<std::size_t>()});
    }
    auto ids = shell::args::value(call.args, call.cmd, "ids");
    if (!ids) return fail(ids.error());
    if (!ids.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, "ids", shell::args::type_reason(ids.value(), "a sequence")));
    r.ids.reserve(ids.value().size());
    for (const auto& id : ids.value()) {
        if (!id.is_string()) return fail(shell::args::invalid(call.cmd, "ids", shell::args::unexpected(id)));
        r.ids.push_back(id.get<std::string>());
    }
    auto text = shell::args::string(call.args, call.cmd, "texts");
    if (!text) return fail(text.error());
    // Moved rather than copied, since this one string carries the texts of all the rows.
    texts = std::move(text).value();
    auto at = shell::args::integer(call.args, call.cmd, "updatedAt");
    if (!at) return fail(at.error());
    r.updated_at = at.value();
    return r;
}

// Reads the alias on the delivering thread, queues the body on its strand.
using AliasBody = std::function<Result<Json>(sqlite3* db, const shell::Call& call)>;
// Builds a handler in two stages. The alias is read at once, so a call without one is rejected
// without queuing anything; the body is then posted to that alias's strand and its result answers
// the call. `key` is copied into a string because the handler outlives this call, and the shared
// pointer keeps the strands alive as long as the handler.
shell::CommandStart on_store(const std::shared_ptr<SqlStrands>& sql, std::string_view key, AliasBody body) {
    return [sql, key = std::string(key), body = std::move(body)](shell::Call call) {
        auto alias = shell::args::string(call.args, call.cmd, key);
        if (!alias) {
            call.reply->reject(alias.error());
            return;
        }
        auto name = alias.value();
        sql->post(name, [name, body, call = std::move(call)](sqlite3* db) {
            try {
                // An alias with no open database arrives as null and is turned away here, so the
                // bodies may use `db` without a test of their own.
                if (!db) {
                    call.reply->reject(database_not_loaded(name));
                    return;
                }
                shell::answer(*call.reply, body(db, call));
            } catch (const std::exception& e) {
                // An exception from a body becomes a rejection, so the page still gets an answer
                // and the exception does not leave the strand's job.
                call.reply->reject(e.what());
            }
        });
    };
}

// Reads the pairs in the order given. One malformed element refuses the whole list, so no command
// starts with part of its collections; an empty list is accepted.
Result<std::vector<backup::BackupCollection>> collections_arg(const shell::Call& call) {
    auto list = shell::args::value(call.args, call.cmd, "collections");
    if (!list) return fail(list.error());
    if (!list.value().is_array())
        return fail(shell::args::invalid(call.cmd, "collections",
                                         shell::args::type_reason(list.value(), "a sequence")));
    std::vector<backup::BackupCollection> out;
    for (const auto& c : list.value()) {
        if (!c.is_object() || !c.contains("key") || !c["key"].is_string() || !c.contains("tableKey") ||
            !c["tableKey"].is_string())
            return fail(shell::args::invalid(call.cmd, "collections", shell::args::unexpected(c)));
        out.push_back({c["key"].get<std::string>(), c["tableKey"].get<std::string>()});
    }
    return out;
}

// The same strictness for a list of plain strings under an argument name the caller picks; the
// name also goes into the error, so the page can tell which list was wrong.
Result<std::vector<std::string>> strings_arg(const shell::Call& call, std::string_view key) {
    auto list = shell::args::value(call.args, call.cmd, key);
    if (!list) return fail(list.error());
    if (!list.value().is_array())
        return fail(
            shell::args::invalid(call.cmd, key, shell::args::type_reason(list.value(), "a sequence")));
    std::vector<std::string> out;
    for (const auto& v : list.value()) {
        if (!v.is_string()) return fail(shell::args::invalid(call.cmd, key, shell::args::unexpected(v)));
        out.push_back(v.get<std::string>());
    }
    return out;
}

// A backup file written as it is made: under a temporary name in the
// target's folder, gathered in steps before each write, and given its name
// only once whole, so a failure or a kill part-way never leaves a partial
// file under the name the user chose.
class FileOutput final : public backup::archive::Output {
public:
    explicit FileOutput(platform::WholeFile file) : file_(std::move(file)) {}
    // The last bytes may still be in the buffer and must reach the file before it gets its name.
    // OnlyWhenAbsent is asked for because another file may have taken the name while the export
    // was running.
    Result<Unit> commit() {
        if (auto e = drain()) return fail(*e);
        return file_.commit(platform::WholeFile::Replace::OnlyWhenAbsent);
    }

protected:
    std::optional<std::string> append(std::string_view bytes) override {
        buffer_.append(bytes);
        // Small pieces collect until at least 4 MiB (4 << 20 = 4194304 bytes) are waiting, then go
        // out in one write. A single large append can take the buffer past that size, and it is
        // still written whole.
        return buffer_.size() >= kStep ? drain() : std::nullopt;
    }
    std::optional<std::string> overwrite(std::uint64_t offset, std::string_view bytes) override {
        // The bytes to be replaced may still be in the buffer, so they are written out first;
        // otherwise the later drain would put the old bytes after the new ones.
        if (auto e = drain()) return e;
        std::size_t done = 0;
        while (done < bytes.size()) {
            // pwrite does not move the descriptor's position, so later appends go on where they
            // were. It may also write less than asked: if 10 bytes at offset 100 yield 4, the next
            // turn writes the other 6 at 104. A signal before any byte is written just repeats the
            // call, and a result of 0 is reported as an I/O error instead of looping without end.
            const ssize_t n = ::pwrite(file_.fd(), bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return platform::os_error_text(n < 0 ? errno : EIO);
            done += static_cast<std::size_t>(n);
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kStep = std::size_t{4} << 20;
    std::optional<std::string> drain() {
        if (buffer_.empty()) return std::nullopt;
        auto w = file_.write(buffer_);
        // Emptied even when the write failed, so those bytes are not tried again. Once an error
        // has come back, the output must be given up, not committed.
        buffer_.clear();
        if (!w) return w.error();
        return std::nullopt;
    }
    platform::WholeFile file_;
    std::string buffer_;
};

// A file at a scoped path replaced whole (temporary name, flush, rename).
Result<Unit> replace_file(const shell::FileScope& scope, const std::string& path, std::string_view bytes) {
    // The folder is opened through the scope, and the new file is then created relative to that
    // descriptor rather than by its full path.
    int folder = scope.open_folder_of(path);
    if (folder < 0) return fail(platform::os_error_text(errno));
    // The part after the last slash is the file's name: "/d/a/b.png" gives "b.png". The folder's
    // descriptor is closed before the result is looked at, so the failure path releases it too.
    auto file = platform::WholeFile::create(folder, path.substr(path.rfind('/') + 1), 0600);
    ::close(folder);
    if (!file) return fail(file.error());
    if (auto w = file.value().write(bytes); !w) return fail(w.error());
    // An early return above leaves the file uncommitted, so the target keeps its former content
    // until this step.
    return file.value().commit();
}

// The one opened document the page may restore, until it opens another.
struct HeldSlot {
    // Guards token and document as a pair; both must be changed under the same lock, or a token
    // could fetch a document it was not given for.
    std::mutex mutex;
    std::string token;
    std::shared_ptr<const backup::HeldDocument> document;

    std::shared_ptr<const backup::HeldDocument> get(const std::string& t) {
        std::lock_guard lock(mutex);
        // An empty slot has an empty token, so an empty argument is refused before comparing. The
        // shared pointer handed back keeps the document alive for its user even if the slot is
        // dropped or refilled meanwhile.
        return !t.empty() && t == token ? document : nullptr;
    }
};

// The file the user last chose in the restore's file chooser, by its token.
struct PickedSlot {
    std::mutex mutex;
    std::string token;
    std::string path;

    std::optional<std::string> get(const std::string& t) {
        std::lock_guard lock(mutex);
        // The token is not used up by a lookup, so the same file can be opened again, for instance
        // after a refusal, until another pick replaces it. The path comes back as a copy, usable
        // after the lock is gone.
        if (t.empty() || t != token) return std::nullopt;
        return path;
    }
};

}  // namespace

void register_backup(shell::CommandTable& table, HostServices& services,
                     const std::shared_ptr<SqlStrands>& sql) {
    // The handlers below keep plain pointers to the scope, the runtime and the services, so
    // `services` must outlive them. The data folder's path is copied, and the strands are held by
    // shared pointer.
    const shell::FileScope* scope = &services.scope;
    const std::string data_dir = services.folders.data;

    table.add("backup|restore_records",
              on_store(sql, "db", [sql, scope](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto key_file = shell::args::string(call.args, call.cmd, "keyFile");
                  if (!key_file) return fail(key_file.error());
                  // The page names the key file, so its path must pass the scope before the key is
                  // asked for; a refusal here ends the command before the records are parsed.
                  auto path = scope->check(key_file.value());
                  if (!path) return fail(path.error());
                  auto key = sql->data_key(path.value());
                  if (!key) return fail(std::string(kDataKeyUnavailable) + ": " + key.error());
                  std::string texts;
                  auto request = restore_request(call, texts);
                  if (!request) return fail(request.error());
                  // Set only now that `texts` has its final content. The request merely views this
                  // string, so it must stay unchanged and in scope until restore_records has
                  // returned.
                  request.value().texts = texts;
                  auto counts = backup::restore_records(db, *key.value(), request.value());
                  if (!counts) return fail(counts.error());
                  Json answer = Json::object();
                  for (const auto& [table_key, n] : counts.value()) answer[table_key] = n;
                  return Json{{"counts", answer}};
              }));

    // The store first, then the key-value file, each on its own alias's strand.
    table.add("backup|rescue_copy", [sql, data_dir](const shell::Call& call) {
        // Both aliases and both names are checked before the first job is posted, so a bad
        // "kvName" cannot leave a lone copy of the store behind.
        auto store = shell::args::string(call.args, call.cmd, "db");
        auto kv = shell::args::string(call.args, call.cmd, "kvDb");
        if (!store || !kv) {
            call.reply->reject(!store ? store.error() : kv.error());
            return;
        }
        auto store_path = rescue_path(data_dir, call.args, call.cmd, "name");
        auto kv_path = rescue_path(data_dir, call.args, call.cmd, "kvName");
        if (!store_path || !kv_path) {
            call.reply->reject(!store_path ? store_path.error() : kv_path.error());
            return;
        }
        // The jobs outlive this handler's `call` reference, so they carry the shared reply and
        // copies of the names and paths instead.
        auto reply = call.reply;
        const std::string kv_alias = kv.value();
        sql->post(store.value(), [sql, reply, store_alias = store.value(), kv_alias,
                                  store_path = store_path.value(), kv_path = kv_path.value()](sqlite3* db) {
            if (!db) return reply->reject(database_not_loaded(store_alias));
            if (auto r = backup::copy_database(db, store_path); !r) return reply->reject(r.error());
            // Posted from inside the first job, so the second copy starts only after the first has
            // succeeded. From here the store's copy exists on disk, and each failure below removes
            // it again, since one half of the pair is of no use alone.
            sql->post(kv_alias, [reply, kv_alias, store_path, kv_path](sqlite3* kv_db) {
                if (!kv_db) {
                    ::unlink(store_path.c_str());
                    return reply->reject(database_not_loaded(kv_alias));
                }
                if (auto r = backup::copy_database(kv_db, kv_path); !r) {
                    ::unlink(store_path.c_str());
                    return reply->reject(r.error());
                }
                // The reply is given once, at the end of whichever path is taken; true means that
                // both copies are in place.
                reply->resolve(true);
            });
        });
    });

    // ---- the backup document written and read on the host ----

    table.add("backup|export",
              on_store(sql, "db", [sql, scope](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto key = key_arg(*sql, *scope, call);
                  if (!key) return fail(key.error());
                  backup::ExportRequest request;
                  auto kind = shell::args::string(call.args, call.cmd, "kind");
                  if (!kind) return fail(kind.error());
                  // The kind goes on to write_export, so an unknown one is refused before any file
                  // is made. These names differ from the ones `backup|open` takes.
                  if (kind.value() != "json" && kind.value() != "json.gz" && kind.value() != "zip")
                      return fail(shell::args::invalid(call.cmd, "kind",
                                                       shell::args::unexpected(Json(kind.value()))));
                  request.kind = kind.value();
                  auto document = shell::args::string(call.args, call.cmd, "document");
                  if (!document) return fail(document.error());
                  request.document = std::move(document).value();
                  auto collections = collections_arg(call);
                  if (!collections) return fail(collections.error());
                  request.collections = std::move(collections).value();
                  auto fallback = shell::args::optional_string(call.args, call.cmd, "storeFallback");
                  if (!fallback) return fail(fallback.error());
                  // The page may leave the fallback out; it then becomes an empty text, and only
                  // an argument of the wrong form is an error.
                  request.store_fallback = fallback.value().value_or("");
                  auto rows = shell::args::string(call.args, call.cmd, "attachmentRows");
                  if (!rows) return fail(rows.error());
                  request.attachment_rows = rows.value();
                  auto folder = shell::args::optional_string(call.args, call.cmd, "attachmentFolder");
                  if (!folder) return fail(folder.error());
                  std::string resolved_folder;
                  // Naming a folder is what switches attachments on. Without one, `attachments`
                  // keeps its default and `resolved_folder` stays empty.
                  if (folder.value()) {
                      auto checked = scope->check(*folder.value());
                      if (!checked) return fail(checked.error());
                      resolved_folder = checked.value();
                      request.attachments = true;
                  }
                  // The meta text and the two time fields are required for a zip alone; for the
                  // other kinds they are not even read, so the page may omit them.
                  if (request.kind == "zip") {
                      auto meta = shell::args::string(call.args, call.cmd, "meta");
                      if (!meta) return fail(meta.error());
                      request.meta = meta.value();
                      auto time = shell::args::unsigned_integer(call.args, call.cmd, "dosTime");
                      if (!time) return fail(time.error());
                      auto date = shell::args::unsigned_integer(call.args, call.cmd, "dosDate");
                      if (!date) return fail(date.error());
                      request.dos_time = static_cast<std::uint16_t>(time.value());
                      request.dos_date = static_cast<std::uint16_t>(date.value());
                  }
                  auto target = shell::args::string(call.args, call.cmd, "path");
                  if (!target) return fail(target.error());
                  auto path = scope->check(target.value());
                  if (!path) return fail(path.error());
                  // Called by the export for an attachment's relative name. The joined path goes
                  // through the scope again, because a folder that passed does not vouch for what
                  // is appended to it. A refused, missing or unreadable file gives no value rather
                  // than an error, which leaves it to the export how to go on. The resolved folder
                  // is captured by copy.
                  backup::AttachmentReader reader =
                      [scope, resolved_folder](const std::string& clean) -> std::optional<std::string> {
                      auto file = scope->check(resolved_folder + "/" + clean);
                      if (!file) return std::nullopt;
                      auto bytes = platform::read_opened(scope->open(file.value(), O_RDONLY | O_CLOEXEC));
                      if (!bytes) return std::nullopt;
                      return std::move(bytes).value();
                  };
                  // A name already taken is refused before the store is read.
                  if (int taken = scope->open(path.value(), O_RDONLY | O_CLOEXEC); taken >= 0) {
                      ::close(taken);
                      // An early answer that spares the page a long export. It does not reserve
                      // the name, which is why the commit at the end asks again.
                      return fail(platform::os_error_text(EEXIST));
                  }
                  // The temporary file is created in the target's own folder, as a rename cannot
                  // cross file systems. errno is read straight after the failed open, before
                  // another call can change it.
                  int folder_fd = scope->open_folder_of(path.value());
                  if (folder_fd < 0) return fail(platform::os_error_text(errno));
                  auto file = platform::WholeFile::create(
                      folder_fd, path.value().substr(path.value().rfind('/') + 1), 0600);
                  ::close(folder_fd);
                  if (!file) return fail(file.error());
                  FileOutput out(std::move(file).value());
                  // Fills the output as it goes; the target's name appears only with the commit
                  // below. If the export fails, `out` goes out of scope uncommitted.
                  auto written = backup::write_export(db, key.value().get(), request, reader, out);
                  if (!written) return fail(written.error());
                  if (auto w = out.commit(); !w) return fail(w.error());
                  return Json{{"records", written.value().records},
                              {"files", written.value().files},
                              {"bytes", written.value().bytes}};
              }));

    // Shared by the open, restore, attachment and drop handlers. There is one slot, so a second
    // opened document takes the first one's place and the earlier token stops working.
    auto held = std::make_shared<HeldSlot>();
    shell::Runtime* runtime = &services.runtime;

    auto picked = std::make_shared<PickedSlot>();
    HostServices* sp = &services;

    // The file chooser for a restore. The page gets a token for the file the
    // user chose, never its path, and `backup|open` takes only that token: a
    // path the page could name would let a script have any file read.
    table.add("backup|pick",
              shell::on_worker(services.runtime, [sp, picked](const shell::Call& call) -> Result<Json> {
                  auto title = shell::args::optional_string(call.args, call.cmd, "title");
                  if (!title) return fail(title.error());
                  if (!sp->dialogs) return fail(std::string(kNoFileChooser));
                  platform::OpenRequest request;
                  request.title = title.value().value_or("");
                  request.filters = {{"Backup Kestrova", {"zip", "json", "gz"}}};
                  auto chosen = sp->dialogs->open(request);
                  // Closing the chooser without a choice is a normal outcome, so it answers null
                  // and leaves the former pick and its token as they were.
                  if (!chosen || chosen->empty()) return Json(nullptr);
                  const std::string& path = chosen->front();
                  struct stat st {};
                  // stat follows links, so a link to a regular file is accepted, while a folder,
                  // pipe or device is refused before a token is made for it.
                  if (::stat(path.c_str(), &st) != 0) return fail(platform::os_error_text(errno));
                  if (!S_ISREG(st.st_mode)) return fail(platform::os_error_text(EISDIR));
                  const std::string token = platform::random_name_suffix(16);
                  {
                      // Token and path change under one lock, so a lookup running at the same time
                      // sees the old pair or the new pair, not a mix.
                      std::lock_guard lock(picked->mutex);
                      picked->token = token;
                      picked->path = path;
                  }
                  return Json{{"file", token},
                              {"name", path.substr(path.rfind('/') + 1)},
                              {"size", static_cast<std::uint64_t>(st.st_size)}};
              }));

    table.add("backup|open", [runtime, held, picked](shell::Call call) {
        // Answers through the reply itself rather than returning a Json value, because the result
        // is already JSON text. guard_body is given the reply and the command's name around the
        // whole body, and each `return fail_with` ends the body after rejecting.
        runtime->spawn([held, picked, call = std::move(call)] {
            shell::guard_body(*call.reply, call.cmd, [&] {
                auto fail_with = [&](const std::string& text) { call.reply->reject(text); };
                auto file = shell::args::string(call.args, call.cmd, "file");
                if (!file) return fail_with(file.error());
                // The path comes from the slot and not from the arguments, so an outdated or
                // made-up token ends here.
                auto path = picked->get(file.value());
                if (!path) return fail_with(std::string(kNoPickedFile));
                backup::OpenRequest request;
                auto kind = shell::args::string(call.args, call.cmd, "kind");
                if (!kind) return fail_with(kind.error());
                if (kind.value() != "zip" && kind.value() != "gzip" && kind.value() != "plain")
                    return fail_with(
                        shell::args::invalid(call.cmd, "kind", shell::args::unexpected(Json(kind.value()))));
                request.kind = kind.value();
                // Both bounds come from the page and are required; they travel in the request to
                // open_document, which gets them before it touches the mapped file.
                auto max_document = shell::args::unsigned_integer(call.args, call.cmd, "maxDocument");
                if (!max_document) return fail_with(max_document.error());
                auto max_manifest = shell::args::unsigned_integer(call.args, call.cmd, "maxManifest");
                if (!max_manifest) return fail_with(max_manifest.error());
                request.max_document = max_document.value();
                request.max_manifest = max_manifest.value();
                auto collections = strings_arg(call, "collections");
                if (!collections) return fail_with(collections.error());
                request.collections = std::move(collections).value();
                auto rows = shell::args::string(call.args, call.cmd, "attachmentRows");
                if (!rows) return fail_with(rows.error());
                request.attachment_rows = rows.value();
                // Opened directly and not through the scope, since the user may have chosen a file
                // anywhere on the disk.
                const int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) return fail_with(platform::os_error_text(errno));
                // The descriptor is closed right after this call, whether or not it worked, so the
                // mapping must not need it to stay open.
                auto mapped = backup::map_file(fd);
                ::close(fd);
                if (!mapped) return fail_with(mapped.error());
                backup::Opened opened = backup::open_document(std::move(mapped).value(), request);
                // A refusal is resolved, not rejected, so the page can tell an unfit document from
                // a failed call and see which member caused it. The slot is not touched, and a
                // document opened earlier stays held.
                if (opened.refused) {
                    call.reply->resolve(Json{
                        {"refused", {{"kind", opened.refused->kind}, {"member", opened.refused->member}}}});
                    return;
                }
                const std::string token = platform::random_name_suffix(16);
                // The document's answer is spliced in unquoted, so it must be valid JSON by
                // itself: token "ab" and answer {"n":1} give {"token":"ab","opened":{"n":1}}. This
                // spares parsing and writing a large text once more.
                std::string answer = "{\"token\":\"" + token + "\",\"opened\":" + opened.answer + "}";
                {
                    // The new document is stored before the reply goes out, so the page can use
                    // its token at once. The former document is released here unless a running
                    // command still holds it.
                    std::lock_guard lock(held->mutex);
                    held->token = token;
                    held->document = std::make_shared<const backup::HeldDocument>(std::move(opened.held));
                }
                // Taken before the move on the next line, after which `answer` no longer has a
                // dependable size.
                const std::size_t size = answer.size();
                call.reply->resolve_text(std::move(answer));
                records::return_freed_memory(size);
            });
        });
    });

    table.add("backup|restore_held",
              on_store(sql, "db", [sql, scope, held](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  // This pointer is kept for the whole restore, so a drop or a new open during it
                  // cannot free the document being read.
                  auto document = held->get(token.value());
                  if (!document) return fail(std::string(kNoHeldDocument));
                  auto key_file = shell::args::string(call.args, call.cmd, "keyFile");
                  if (!key_file) return fail(key_file.error());
                  auto key = key_arg(*sql, *scope, call);
                  if (!key) return fail(key.error());
                  backup::StampRequest stamp;
                  auto store = shell::args::string(call.args, call.cmd, "storeId");
                  if (!store) return fail(store.error());
                  stamp.store_id = store.value();
                  auto collections = collections_arg(call);
                  if (!collections) return fail(collections.error());
                  stamp.collections = std::move(collections).value();
                  auto settings = shell::args::string(call.args, call.cmd, "settingsKey");
                  if (!settings) return fail(settings.error());
                  stamp.settings_key = settings.value();
                  auto snapshots = strings_arg(call, "snapshotTables");
                  if (!snapshots) return fail(snapshots.error());
                  stamp.snapshot_tables = std::move(snapshots).value();
                  auto limit = shell::args::unsigned_integer(call.args, call.cmd, "snapshotLimit");
                  if (!limit) return fail(limit.error());
                  stamp.snapshot_limit = limit.value();
                  auto at = shell::args::integer(call.args, call.cmd, "updatedAt");
                  if (!at) return fail(at.error());
                  // By now all the arguments have been read, so a missing or malformed one is
                  // reported before anything is written to the database.
                  auto restored = backup::restore_held(db, *key.value(), *document, stamp, at.value());
                  if (!restored) return fail(restored.error());
                  Json count_json = Json::object();
                  for (const auto& [table_key, n] : restored.value().counts) count_json[table_key] = n;
                  Json length_json = Json::object();
                  for (const auto& [k, n] : restored.value().lengths) length_json[k] = n;
                  Json snapshot_json = Json::object();
                  // Taken by non-const reference so that the snapshot texts can be moved into the
                  // answer; a const reference would silently turn the move into a copy.
                  for (auto& [table_key, text] : restored.value().snapshots)
                      snapshot_json[table_key] = std::move(text);
                  return Json{{"counts", count_json}, {"lengths", length_json}, {"snapshots", snapshot_json}};
              }));

    table.add("backup|put_attachment",
              shell::on_worker(services.runtime, [held, scope](const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  auto document = held->get(token.value());
                  if (!document) return fail(std::string(kNoHeldDocument));
                  auto from = shell::args::string(call.args, call.cmd, "from");
                  if (!from) return fail(from.error());
                  backup::AttachmentBytes got;
                  // The bytes come from a zip member named by the page or from a data URL found by
                  // its index. Both branches fill the same `got`, so the checks after them serve
                  // either source.
                  if (from.value() == "zip") {
                      auto member = shell::args::string(call.args, call.cmd, "member");
                      if (!member) return fail(member.error());
                      auto limit = shell::args::unsigned_integer(call.args, call.cmd, "limit");
                      if (!limit) return fail(limit.error());
                      auto budget = shell::args::unsigned_integer(call.args, call.cmd, "budget");
                      if (!budget) return fail(budget.error());
                      // Two bounds apply: `limit` goes into the read itself, while `budget` is
                      // compared with the size that came out. With a limit of 10 and a budget of
                      // 4, a member of 6 bytes that was read is still refused, with 6 as its
                      // declared size.
                      got = backup::held_zip_member(*document, member.value(), limit.value());
                      // Past what the restore may still take: read and checked, never written.
                      if (got.bytes && got.bytes->size() > budget.value())
                          return Json{{"refused", "over-budget"}, {"declared", got.bytes->size()}};
                  } else if (from.value() == "json") {
                      auto index = shell::args::unsigned_integer(call.args, call.cmd, "index");
                      if (!index) return fail(index.error());
                      got = backup::held_data_url(*document, index.value());
                  } else {
                      return fail(shell::args::invalid(call.cmd, "from",
                                                       shell::args::unexpected(Json(from.value()))));
                  }
                  // The order matters: an error rejects, a refusal resolves with its reason, and
                  // only when both are empty is `got.bytes` taken to hold a value and dereferenced
                  // below.
                  if (!got.error.empty()) return fail(got.error);
                  if (!got.refused.empty()) return Json{{"refused", got.refused}, {"declared", got.declared}};
                  auto target = shell::args::optional_string(call.args, call.cmd, "path");
                  if (!target) return fail(target.error());
                  const std::size_t size = got.bytes->size();
                  // Without a path nothing is written and the bytes travel in the answer as
                  // base64. "size" is the raw length, so 3 bytes give a size of 3 beside 4
                  // characters of data.
                  if (!target.value())
                      return Json{{"size", size}, {"data", platform::base64_encode(*got.bytes)}};
                  auto path = scope->check(*target.value());
                  if (!path) return fail(path.error());
                  // Success is answered only after the commit inside replace_file, so a reported
                  // size means that the file has its name.
                  if (auto w = replace_file(*scope, path.value(), *got.bytes); !w) return fail(w.error());
                  return Json{{"size", size}};
              }));

    table.add("backup|drop",
              shell::on_worker(services.runtime, [held](const shell::Call& call) -> Result<Json> {
                  auto token = shell::args::string(call.args, call.cmd, "token");
                  if (!token) return fail(token.error());
                  std::lock_guard lock(held->mutex);
                  // A late drop with an old token leaves a newer document alone and still answers
                  // true, so dropping twice does no harm. Only the slot's reference is released; a
                  // restore in progress keeps its own until it ends.
                  if (token.value() == held->token) {
                      held->token.clear();
                      held->document.reset();
                  }
                  return Json(true);
              }));

    table.add("backup|put_back",
              on_store(sql, "db", [data_dir](sqlite3* db, const shell::Call& call) -> Result<Json> {
                  // The same name rule as for making the copy, so just files directly in the
                  // backups folder can be put back. The write runs on the strand of the alias
                  // named by "db" and replaces that database's whole content.
                  auto path = rescue_path(data_dir, call.args, call.cmd, "name");
                  if (!path) return fail(path.error());
                  auto r = backup::put_back_database(db, path.value());
                  if (!r) return fail(r.error());
                  return Json(true);
              }));
}

}  // namespace kestrova::ext
