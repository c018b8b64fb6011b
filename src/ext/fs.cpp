/*
 * Serves the page's file commands on the worker runtime, either by path or by the id of an opened
 * file. A path is first checked by the file scope, and the string the scope returns is the one
 * used from then on. Opened files live in the shared resource table under their ids, each with a
 * mutex that serializes the calls using its position. Whole-file writes and copies go through a
 * new file that is committed at the end, while appends and handle writes change the file in place.
 * System failures come back as the text of their errno.
 */
#include "ext/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/text.h"
#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Call;
using shell::Follow;
using shell::Json;
namespace args = shell::args;

// Upper limit for the buffer of one handle read: 64 * 1024 * 1024 = 67108864 bytes, whatever
// length the page asks for.
constexpr std::size_t kMaxReadChunk = std::size_t{64} * 1024 * 1024;

// The default argument is evaluated at each call, so a bare os_fail() must follow the failed
// system call directly. Where something in between could change errno, save it and pass it in.
Error os_fail(int err = errno) { return fail(platform::os_error_text(err)); }

// Sole owner of a descriptor, with -1 for none. Moving leaves -1 behind, so exactly one owner
// closes it on whichever path a function returns.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // close(2) reports late write failures (NFS, full disks): callers that
    // wrote must hear about them.
    int close() {
        // The member is cleared before closing, so the destructor does not close the same number
        // again, even when close reports an error. By then the number could belong to a file
        // opened on another thread.
        int fd = fd_;
        fd_ = -1;
        return fd >= 0 ? ::close(fd) : 0;
    }

private:
    int fd_;
};

// A file opened by the page. The table and each running command share ownership, so the descriptor
// stays open until the last of them lets go, even if the id is closed during a read. Hold the
// mutex for each use of the descriptor: the file position is shared state.
struct FileHandle final : Resource {
    explicit FileHandle(int fd) : fd(fd) {}
    ~FileHandle() override {
        if (fd >= 0) ::close(fd);
    }
    int fd;
    std::mutex mutex;
};

// A text file read line by line. The stream buffers ahead of the lines handed out, so it has to
// live between calls; fclose also closes the descriptor below it.
struct LineReader final : Resource {
    explicit LineReader(FILE* f) : file(f) {}
    ~LineReader() override {
        if (file) std::fclose(file);
    }
    FILE* file;
    std::mutex mutex;
};

// Rounds down to whole milliseconds: 5 s and 250999999 ns give 5000 + 250 = 5250. This holds
// before 1970 too, as the nanoseconds count forward from the second: -1 s and 500000000 ns give
// -500.
std::int64_t millis(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

Json info_json(const struct statx& st) {
    const auto type = st.stx_mode & S_IFMT;
    // Not every filesystem records a creation time. The returned mask says whether the field was
    // filled; if not, the answer is null rather than a false 1970.
    Json birth = (st.stx_mask & STATX_BTIME) ? Json(millis(st.stx_btime)) : Json(nullptr);
    // The type flags come from one mode field, so at most one is true, and a socket or device has
    // none. "readonly" means that nobody has a write bit: 0444 gives true, 0644 gives false
    // because 0644 & 0222 is 0200. It does not say whether this process may write.
    return Json{
        {"isFile", type == S_IFREG}, {"isDirectory", type == S_IFDIR},       {"isSymlink", type == S_IFLNK},
        {"size", st.stx_size},       {"mtime", millis(st.stx_mtime)},        {"atime", millis(st.stx_atime)},
        {"birthtime", birth},        {"readonly", (st.stx_mode & 0222) == 0}};
}

// One helper for three lookups, told apart by its arguments: a path with links followed, a path
// with the last link kept, or an open descriptor with an empty path.
Result<Json> stat_json(int dirfd, const char* path, int flags) {
    struct statx st {};
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return os_fail();
    return info_json(st);
}

// The entry to each command that takes a path: use the returned path, not the raw argument.
// Follow::ExceptLast is for commands that act on a link itself (lstat, remove, rename); with the
// default they would act on what the link points to.
Result<std::string> scoped(const HostServices& s, const Call& call, std::string_view key,
                           Follow follow = Follow::All) {
    auto raw = args::string(call.args, call.cmd, key);
    if (!raw) return fail(raw.error());
    return s.scope.check(raw.value(), follow);
}

// The defaults match a call without options: replace the file, or create it when it is missing.
struct WriteOptions {
    bool append = false;
    bool create = true;
    bool create_new = false;
};

Result<WriteOptions> write_options(const Call& call) {
    WriteOptions o;
    auto append = args::option_flag(call.args, call.cmd, "options", "append");
    if (!append) return fail(append.error());
    auto create = args::option_flag(call.args, call.cmd, "options", "create");
    if (!create) return fail(create.error());
    auto create_new = args::option_flag(call.args, call.cmd, "options", "createNew");
    if (!create_new) return fail(create_new.error());
    o.append = append.value().value_or(false);
    o.create = create.value().value_or(true);
    o.create_new = create_new.value().value_or(false);
    return o;
}

// The final name's folder, opened beneath the scope, and the name in it.
struct Place {
    Fd folder;
    std::string name;
};

Result<Place> place_of(const shell::FileScope& scope, const std::string& path) {
    Place p{Fd(scope.open_folder_of(path)), std::filesystem::path(path).filename().string()};
    if (p.folder.get() < 0) return os_fail();
    return p;
}

// What a write may meet at its name before any byte is written, with the
// errors an open in place would have given.
Result<Unit> may_write(const Place& at, bool create, bool create_new) {
    // With flags 0 a link at the name is followed, so the checks below judge its target. A
    // dangling link therefore counts as absent.
    struct stat st;
    if (::fstatat(at.folder.get(), at.name.c_str(), &st, 0) != 0) {
        if (errno != ENOENT) return os_fail();
        // create_new implies creation, so create false with create_new true passes on a missing
        // name. Only when both are false is the missing file an error.
        if (!create && !create_new) return os_fail(ENOENT);
        return Unit{};
    }
    if (create_new) return os_fail(EEXIST);
    if (S_ISDIR(st.st_mode)) return os_fail(EISDIR);
    // A file its owner made read-only is not replaced behind their back.
    if (::faccessat(at.folder.get(), at.name.c_str(), W_OK, AT_EACCESS) != 0) return os_fail();
    return Unit{};
}

Result<Json> append_file(const shell::FileScope& scope, const std::string& path, std::string_view data,
                         const WriteOptions& o) {
    // O_APPEND makes the kernel move to the end for each write, so bytes added meanwhile by
    // another writer are not overwritten.
    int flags = O_WRONLY | O_CLOEXEC | O_APPEND;
    if (o.create) flags |= O_CREAT;
    // With O_EXCL the open itself fails if the name exists, leaving no gap between a check and the
    // creation.
    if (o.create_new) flags |= O_CREAT | O_EXCL;
    Fd fd(scope.open(path, flags, 0666));
    if (fd.get() < 0) return os_fail();
    if (int err = platform::write_all(fd.get(), data)) return os_fail(err);
    // Closed by hand to see its result; the destructor would drop a late write error and the page
    // would be told the data was saved.
    if (fd.close() != 0) return os_fail();
    return Json(nullptr);
}

// A write without append replaces the file whole: the old one stays as it
// was until the new one is complete and on disk (a backup saved over
// yesterday's, a kill or a power cut mid-write).
Result<Json> write_file(const shell::FileScope& scope, const std::string& path, std::string_view data,
                        const WriteOptions& o) {
    if (o.append) return append_file(scope, path, data, o);
    auto at = place_of(scope, path);
    if (!at) return fail(at.error());
    // Asked before the new file is created, because replacing a name needs rights on the folder
    // only and would not notice a read-only file or the create options.
    if (auto ok = may_write(at.value(), o.create, o.create_new); !ok) return fail(ok.error());
    auto file = platform::WholeFile::create(at.value().folder.get(), at.value().name, 0666);
    if (!file) return fail(file.error());
    if (auto written = file.value().write(data); !written) return fail(written.error());
    using Replace = platform::WholeFile::Replace;
    // The name may have appeared since may_write looked, so for create_new the condition is given
    // to the commit as well.
    auto done = file.value().commit(o.create_new ? Replace::OnlyWhenAbsent : Replace::Any);
    if (!done) return fail(done.error());
    return Json(nullptr);
}

// Flushes a regular file's bytes to the disk. A path it cannot open is left
// to the rename to judge; a flush that fails (a disk error) is the caller's.
Result<Unit> sync_file(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. O_NOFOLLOW
    // makes a link fail to open, so its target is not flushed: the rename moves only the link.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) return Unit{};
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd.get()) != 0) return os_fail();
    return Unit{};
}

// Regular files below a folder, links not followed.
Result<std::uint64_t> tree_size(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return os_fail();
    // A path that is no folder ends the recursion: a regular file counts its length, while links,
    // sockets and devices count 0.
    if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return os_fail();
    std::uint64_t total = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string_view name(e->d_name);
        // Following "." or ".." would recurse without end.
        if (name == "." || name == "..") continue;
        auto sub = tree_size(path + "/" + std::string(name));
        // One unreadable subfolder fails the whole sum instead of giving a total that is too
        // small. The raw DIR has no owner, so it must be closed on this path too.
        if (!sub) {
            ::closedir(dir);
            return sub;
        }
        // A folder with a 100-byte file, a link and a subfolder holding 50 bytes adds 100 + 0 + 50
        // = 150.
        total += sub.value();
    }
    ::closedir(dir);
    return total;
}

Result<Json> read_dir(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return os_fail();
    std::vector<std::pair<std::string, unsigned char>> entries;
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string name(e->d_name);
        if (name == "." || name == "..") continue;
        unsigned char type = e->d_type;
        // Some filesystems do not give the type with the entry, so it is asked for separately.
        // lstat keeps a link a link, as d_type would. If that fails, for example because the entry
        // is just gone, it stays in the list with all three flags false.
        if (type == DT_UNKNOWN) {
            struct stat st;
            std::string full = path;
            full += '/';
            full += name;
            if (::lstat(full.c_str(), &st) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISLNK(st.st_mode) ? DT_LNK
                       : S_ISREG(st.st_mode) ? DT_REG
                                             : DT_UNKNOWN;
        }
        entries.emplace_back(std::move(name), type);
    }
    // Copied before closedir can change it.
    int err = errno;
    ::closedir(dir);
    if (err != 0) return os_fail(err);
    // The system's order is arbitrary; a sorted list reads the same every time.
    std::sort(entries.begin(), entries.end());
    // Starts as an array so that an empty folder answers [] and not null.
    Json out = Json::array();
    for (auto& [name, type] : entries)
        out.push_back(Json{{"name", platform::utf8_lossy(name)},
                           {"isFile", type == DT_REG},
                           {"isDirectory", type == DT_DIR},
                           {"isSymlink", type == DT_LNK}});
    return out;
}

// The path is examined with lstat, so a link to a folder is unlinked like a file and the folder
// behind it stays. Without recursive, rmdir refuses a folder that still has entries.
Result<Json> remove_path(const std::string& path, bool recursive) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return os_fail();
    if (S_ISDIR(st.st_mode)) {
        if (recursive) {
            std::error_code ec;
            // The error_code form reports failure by value instead of throwing. Links inside the
            // tree are removed, not followed.
            std::filesystem::remove_all(path, ec);
            if (ec) return fail(platform::os_error_text(ec));
        } else if (::rmdir(path.c_str()) != 0) {
            return os_fail();
        }
    } else if (::unlink(path.c_str()) != 0) {
        return os_fail();
    }
    return Json(nullptr);
}

Result<Json> copy_file(const shell::FileScope& scope, const std::string& from, const std::string& to) {
    // Opened before the destination is touched, so a missing or unreadable source leaves the
    // destination as it was. The checks below use this descriptor and so describe the very file
    // being read.
    Fd in(scope.open(from, O_RDONLY));
    if (in.get() < 0) return os_fail();
    struct stat src;
    if (::fstat(in.get(), &src) != 0) return os_fail();
    // Opening a folder read-only succeeds, so it has to be refused here.
    if (S_ISDIR(src.st_mode)) return os_fail(EISDIR);
    struct stat dst;
    // Replacing the destination would leave a file copied onto itself as it
    // was anyway; say so rather than pretend a copy happened.
    if (::stat(to.c_str(), &dst) == 0 && dst.st_dev == src.st_dev && dst.st_ino == src.st_ino)
        return fail("source and destination are the same file");
    auto at = place_of(scope, to);
    if (!at) return fail(at.error());
    // A copy may create the name or replace what is there, hence create true and create_new false.
    if (auto ok = may_write(at.value(), true, false); !ok) return fail(ok.error());
    // A copy keeps the source's owner bits only: the program's files are its
    // user's alone, wherever a copy of one lands.
    const mode_t mode = platform::owner_only(src.st_mode & 07777);
    // Starts readable by its owner only; the final mode is set after the last byte and before the
    // commit.
    auto out = platform::WholeFile::create(at.value().folder.get(), at.value().name, 0600);
    if (!out) return fail(out.error());
    char buf[65536];
    // Reads until 0, since a read may return less than asked before the end. A 150000-byte file
    // typically takes 65536, 65536 and 18928 bytes, then 0. A signal that interrupts a read only
    // repeats it.
    for (;;) {
        ssize_t n = ::read(in.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_fail();
        }
        if (n == 0) break;
        auto w = out.value().write(std::string_view(buf, static_cast<std::size_t>(n)));
        if (!w) return fail(w.error());
    }
    ::fchmod(out.value().fd(), mode);
    if (auto done = out.value().commit(); !done) return fail(done.error());
    return Json(nullptr);
}

Result<std::uint32_t> resource_id(const Call& call) {
    auto rid = args::unsigned_integer(call.args, call.cmd, "rid");
    if (!rid) return fail(rid.error());
    // Checked before narrowing: 4294967296 would turn into 0 and could name some other open
    // resource.
    if (rid.value() > UINT32_MAX) return fail(unknown_resource(rid.value()));
    return static_cast<std::uint32_t>(rid.value());
}

// Looks up the call's "rid" as a T. The shared pointer it returns keeps the resource alive for the
// rest of the command, even if the id is closed meanwhile.
template <typename T>
Result<std::shared_ptr<T>> resource(const ResourceTable& table, const Call& call) {
    auto rid = resource_id(call);
    if (!rid) return fail(rid.error());
    auto r = table.get<T>(rid.value());
    if (!r) return fail(unknown_resource(rid.value()));
    return r;
}

// File bytes travel as base64 because JSON strings cannot carry arbitrary bytes. Bad input fails
// here, before the caller opens or writes anything.
Result<std::string> data_bytes(const Call& call) {
    auto data = args::value(call.args, call.cmd, "data");
    if (!data) return fail(data.error());
    if (!data.value().is_string())
        return fail(args::invalid(call.cmd, "data", args::type_reason(data.value(), "a base64 string")));
    auto bytes = platform::base64_decode(data.value().get_ref<const std::string&>());
    if (!bytes) return fail(args::invalid(call.cmd, "data", "invalid base64"));
    return std::move(*bytes);
}

}  // namespace

void register_fs(shell::CommandTable& table, HostServices& s,
                 const std::shared_ptr<ResourceTable>& resources) {
    auto add = [&](const char* key, std::function<Result<Json>(const Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };
    // Bodies copy this pointer, so the services must outlive them. The resource table is captured
    // as a shared pointer instead, and each body keeps it alive.
    HostServices* sp = &s;

    add("fs|mkdir", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto recursive = args::option_flag(call.args, call.cmd, "options", "recursive");
        if (!recursive) return fail(recursive.error());
        // Without recursive, mkdir fails when the parent is missing or the name already exists.
        // The process umask narrows the 0777.
        if (recursive.value().value_or(false)) {
            auto made = platform::create_dir_all(path.value());
            if (!made) return fail(made.error());
        } else if (::mkdir(path.value().c_str(), 0777) != 0) {
            return os_fail();
        }
        return Json(nullptr);
    });
    add("fs|stat", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        return stat_json(AT_FDCWD, path.value().c_str(), 0);
    });
    add("fs|lstat", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path", Follow::ExceptLast);
        if (!path) return fail(path.error());
        return stat_json(AT_FDCWD, path.value().c_str(), AT_SYMLINK_NOFOLLOW);
    });
    add("fs|exists", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        struct stat st;
        // Any failure of stat reads as false, including a folder on the way that may not be
        // searched. A path the scope refuses is an error, not false.
        return Json(::stat(path.value().c_str(), &st) == 0);
    });
    add("fs|size", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        struct stat st;
        if (::stat(path.value().c_str(), &st) != 0) return os_fail();
        // For a single file its length is enough; only a folder needs the recursive walk.
        if (!S_ISDIR(st.st_mode)) return Json(static_cast<std::uint64_t>(st.st_size));
        auto total = tree_size(path.value());
        if (!total) return fail(total.error());
        return Json(total.value());
    });
    add("fs|read_dir", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        return read_dir(path.value());
    });
    add("fs|read_file", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto bytes = platform::read_opened(sp->scope.open(path.value(), O_RDONLY | O_CLOEXEC));
        if (!bytes) return fail(bytes.error());
        return Json(platform::base64_encode(bytes.value()));
    });
    add("fs|read_text_file", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto bytes = platform::read_opened(sp->scope.open(path.value(), O_RDONLY | O_CLOEXEC));
        if (!bytes) return fail(bytes.error());
        // JSON text must be valid UTF-8, so bytes that are not are replaced. Such a file does not
        // come back unchanged if this text is written again; fs|read_file gives the exact bytes.
        return Json(platform::utf8_lossy(bytes.value()));
    });
    add("fs|write_file", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto bytes = data_bytes(call);
        if (!bytes) return fail(bytes.error());
        auto options = write_options(call);
        if (!options) return fail(options.error());
        // Path, data and options have all been checked by now, so a bad argument cannot leave a
        // changed file behind.
        return write_file(sp->scope, path.value(), bytes.value(), options.value());
    });
    add("fs|write_text_file", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto text = args::string(call.args, call.cmd, "data");
        if (!text) return fail(text.error());
        auto options = write_options(call);
        if (!options) return fail(options.error());
        return write_file(sp->scope, path.value(), text.value(), options.value());
    });
    add("fs|remove", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path", Follow::ExceptLast);
        if (!path) return fail(path.error());
        auto recursive = args::option_flag(call.args, call.cmd, "options", "recursive");
        if (!recursive) return fail(recursive.error());
        return remove_path(path.value(), recursive.value().value_or(false));
    });
    add("fs|copy_file", [sp](const Call& call) -> Result<Json> {
        auto from = scoped(*sp, call, "fromPath");
        if (!from) return fail(from.error());
        // Both ends follow links, so copying to a link replaces the file it points to and keeps
        // the link.
        auto to = scoped(*sp, call, "toPath");
        if (!to) return fail(to.error());
        return copy_file(sp->scope, from.value(), to.value());
    });
    add("fs|rename", [sp](const Call& call) -> Result<Json> {
        auto from = scoped(*sp, call, "oldPath", Follow::ExceptLast);
        if (!from) return fail(from.error());
        auto to = scoped(*sp, call, "newPath", Follow::ExceptLast);
        if (!to) return fail(to.error());
        // A file written under a temporary name and renamed into place (the
        // backups) must be on disk before its final name is: otherwise a power
        // cut can leave an empty file under that name.
        if (auto synced = sync_file(from.value()); !synced) return fail(synced.error());
        // Replaces an existing file at the new name in one step. It works only within one
        // filesystem; across two it fails and the source stays.
        if (::rename(from.value().c_str(), to.value().c_str()) != 0) return os_fail();
        // The new name is an entry of its folder, so the folder is synced as well as the file.
        platform::sync_folder_of(to.value());
        return Json(nullptr);
    });
    add("fs|truncate", [sp](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        auto len = args::optional_unsigned(call.args, call.cmd, "len");
        if (!len) return fail(len.error());
        // Through an open from the scope folder, as every write: a link
        // swapped in after the check cannot lead the truncation outside.
        Fd fd(sp->scope.open(path.value(), O_WRONLY));
        if (fd.get() < 0) return os_fail();
        // A missing length means 0 and empties the file; one beyond the end extends it with zero
        // bytes. The open above has no O_CREAT, so a missing file is an error.
        if (::ftruncate(fd.get(), static_cast<off_t>(len.value().value_or(0))) != 0) return os_fail();
        return Json(nullptr);
    });

    // ---- handles ----
    add("fs|create", [sp, resources](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        // Empties an existing file at once. The handle is write-only, so fs|read on it fails.
        int fd = sp->scope.open(path.value(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0) return os_fail();
        return Json(resources->add(std::make_shared<FileHandle>(fd)));
    });
    add("fs|open", [sp, resources](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        // The order of this array, of the names and of the bindings below must stay the same, as
        // the values are matched by position only.
        bool flags[6] = {};
        const char* names[6] = {"read", "write", "append", "truncate", "create", "createNew"};
        for (int i = 0; i < 6; ++i) {
            auto f = args::option_flag(call.args, call.cmd, "options", names[i]);
            if (!f) return fail(f.error());
            flags[i] = f.value().value_or(false);
        }
        auto [read, write, append, truncate, create, create_new] = flags;
        // With no access asked for, the file is opened for reading. This runs before the check
        // below, so {create: true} alone becomes a read with create and is refused with EINVAL.
        if (!read && !write && !append) read = true;
        // As the standard library of the original platform: creating or
        // truncating needs write access, and appending never truncates.
        if (((truncate || create || create_new) && !(write || append)) || (truncate && append))
            return os_fail(EINVAL);
        // Append counts as write access: {read, append} gives O_RDWR with O_APPEND, {append} alone
        // gives O_WRONLY with O_APPEND.
        int mode = (write || append) ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
        int oflags = mode | O_CLOEXEC | (append ? O_APPEND : 0) | (truncate ? O_TRUNC : 0);
        // createNew wins over create when both are set, so an existing file then fails the open.
        if (create_new)
            oflags |= O_CREAT | O_EXCL;
        else if (create)
            oflags |= O_CREAT;
        int fd = sp->scope.open(path.value(), oflags, 0666);
        if (fd < 0) return os_fail();
        return Json(resources->add(std::make_shared<FileHandle>(fd)));
    });
    add("fs|read", [resources](const Call& call) -> Result<Json> {
        auto h = resource<FileHandle>(*resources, call);
        if (!h) return fail(h.error());
        auto len = args::unsigned_integer(call.args, call.cmd, "len");
        if (!len) return fail(len.error());
        // The answer may be shorter than asked: a request for 100 MiB gets at most 64 MiB. The
        // page has to read on until it gets an empty string, which for a length above 0 means the
        // end of the file.
        std::string buf(std::min<std::uint64_t>(len.value(), kMaxReadChunk), '\0');
        std::lock_guard lock(h.value()->mutex);
        ssize_t n;
        do n = ::read(h.value()->fd, buf.data(), buf.size());
        while (n < 0 && errno == EINTR);
        if (n < 0) return os_fail();
        buf.resize(static_cast<std::size_t>(n));
        return Json(platform::base64_encode(buf));
    });
    add("fs|write", [resources](const Call& call) -> Result<Json> {
        auto h = resource<FileHandle>(*resources, call);
        if (!h) return fail(h.error());
        auto bytes = data_bytes(call);
        if (!bytes) return fail(bytes.error());
        std::lock_guard lock(h.value()->mutex);
        if (int err = platform::write_all(h.value()->fd, bytes.value())) return os_fail(err);
        // write_all reports an error or has written everything, so the count is the full decoded
        // size, not the length of the base64 text.
        return Json(bytes.value().size());
    });
    add("fs|seek", [resources](const Call& call) -> Result<Json> {
        auto h = resource<FileHandle>(*resources, call);
        if (!h) return fail(h.error());
        auto offset = args::integer(call.args, call.cmd, "offset");
        if (!offset) return fail(offset.error());
        auto whence = args::unsigned_integer(call.args, call.cmd, "whence");
        if (!whence) return fail(whence.error());
        static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        // Guards the index into kWhence, which has entries 0 to 2.
        if (whence.value() > 2)
            return fail(args::invalid(call.cmd, "whence", "expected 0 (start), 1 (current) or 2 (end)"));
        std::lock_guard lock(h.value()->mutex);
        // The new position counts from the start: offset -10 with whence 2 in a 100-byte file
        // answers 90. A position before the start fails, one past the end is allowed.
        off_t pos = ::lseek(h.value()->fd, static_cast<off_t>(offset.value()), kWhence[whence.value()]);
        if (pos < 0) return os_fail();
        return Json(static_cast<std::int64_t>(pos));
    });
    add("fs|ftruncate", [resources](const Call& call) -> Result<Json> {
        auto h = resource<FileHandle>(*resources, call);
        if (!h) return fail(h.error());
        auto len = args::optional_unsigned(call.args, call.cmd, "len");
        if (!len) return fail(len.error());
        std::lock_guard lock(h.value()->mutex);
        // The position does not move. After cutting a file to 0 the page must seek to 0 as well,
        // or the next write without append lands at the old position with zeros before it.
        if (::ftruncate(h.value()->fd, static_cast<off_t>(len.value().value_or(0))) != 0) return os_fail();
        return Json(nullptr);
    });
    add("fs|fstat", [resources](const Call& call) -> Result<Json> {
        auto h = resource<FileHandle>(*resources, call);
        if (!h) return fail(h.error());
        std::lock_guard lock(h.value()->mutex);
        // An empty path with AT_EMPTY_PATH asks about the descriptor itself, so the answer stays
        // right after the file is renamed or removed.
        return stat_json(h.value()->fd, "", AT_EMPTY_PATH);
    });
    add("fs|read_text_file_lines", [sp, resources](const Call& call) -> Result<Json> {
        auto path = scoped(*sp, call, "path");
        if (!path) return fail(path.error());
        int fd = sp->scope.open(path.value(), O_RDONLY);
        // On success the stream owns the descriptor and must be the only one to close it. On
        // failure ownership stays here, hence the close below.
        FILE* f = fd < 0 ? nullptr : ::fdopen(fd, "rb");
        if (!f) {
            if (fd >= 0) ::close(fd);
            return os_fail();
        }
        return Json(resources->add(std::make_shared<LineReader>(f)));
    });
    add("fs|read_text_file_lines_next", [resources](const Call& call) -> Result<Json> {
        // The id is read apart from the lookup because it is needed again at the end to close the
        // reader.
        auto rid = resource_id(call);
        if (!rid) return fail(rid.error());
        auto r = resources->get<LineReader>(rid.value());
        if (!r) return fail(unknown_resource(rid.value()));
        std::lock_guard lock(r->mutex);
        // A null pointer and size 0 make getline allocate the buffer. It must be freed on each
        // path, even when getline fails.
        char* line = nullptr;
        std::size_t cap = 0;
        errno = 0;
        ssize_t n = ::getline(&line, &cap, r->file);
        if (n < 0) {
            // getline returns -1 both at the end and on an error, so errno is saved before free
            // and the stream's error flag tells the two apart.
            int err = errno;
            std::free(line);
            if (err != 0 && std::ferror(r->file)) return os_fail(err);
            // The end: the reader is done and lets go of its file.
            resources->close(rid.value());
            return Json(nullptr);
        }
        // Built with the length from getline, so zero bytes inside a line are kept.
        std::string text(line, static_cast<std::size_t>(n));
        std::free(line);
        // Takes off one line ending of either kind: "abc\r\n" becomes "abc". A blank line becomes
        // an empty string, which the page can tell from the null at the end.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (!text.empty() && text.back() == '\r') text.pop_back();
        return Json(platform::utf8_lossy(text));
    });
}

}  // namespace kestrova::ext
