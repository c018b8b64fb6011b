/*
 * Wraps raw system calls so that failures come back as system error text, and writes files through
 * a temporary name that is renamed into place. Folder helpers make and probe directories, while
 * the read and write loops hide interrupted and short calls. A WholeFile moves from create or
 * create_at through write, or hand_to_writer plus an outside program, to commit. It keeps its own
 * folder descriptor throughout, so both names resolve in that folder even if the folder is moved.
 * The committed flag tells the destructor whether the temporary name still has to be removed.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "platform/os_error.h"
#include "platform/random.h"

namespace kestrova::platform {
namespace {

// stat follows links, so a link that leads to a folder counts as one.
bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "a.txt" gives ".", "/a" gives "/" and "/a/b" gives "/a"; without the root case "/a" would give
// an empty string.
std::string folder_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The part of a name that fits a temporary name within NAME_MAX, cut before
// a UTF-8 continuation byte rather than through a character.
std::string temp_stem(const std::string& name) {
    constexpr std::size_t kSuffix = 6;
    // On Linux NAME_MAX is 255, so the stem may take 255 - 1 (leading dot) - 14 (mark) - 6
    // (suffix) = 234 bytes. Longer names are cut only in the temporary name; the final name is
    // left whole.
    const std::size_t room = NAME_MAX - 1 - kWholeFileTempMark.size() - kSuffix;
    if (name.size() <= room) return name;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

Error os_fail(int err) { return fail(os_error_text(err)); }

}  // namespace

// Tries the deepest folder first and climbs only on ENOENT. With only /a present, /a/b/c fails,
// the recursion makes /a/b, and the second mkdir makes /a/b/c. Folders made before a failure
// higher in the chain stay.
Result<Unit> create_dir_all(const std::string& path) {
    if (path.empty()) return fail(os_error_text(ENOENT));
    if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
    int err = errno;
    if (err == EEXIST && is_dir(path)) return Unit{};
    if (err != ENOENT) return fail(os_error_text(err));
    auto slash = path.find_last_of('/');
    // No parent is left to make, so the recursion ends here with the first error.
    if (slash == std::string::npos || slash == 0) return fail(os_error_text(err));
    auto parent = create_dir_all(path.substr(0, slash));
    if (!parent) return parent;
    if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
    err = errno;
    // Reached when another process made the folder in between, or when path ends in a slash: for
    // "a/b/" the recursion has already made "a/b".
    if (err == EEXIST && is_dir(path)) return Unit{};
    return fail(os_error_text(err));
}

Result<Unit> check_writable_folder(const std::string& path) {
    if (auto made = create_dir_all(path); !made) return made;
    int fd = ::open(path.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return Unit{};
    }
    // These two errors mean that nameless files are not supported here, by the file system or by
    // the kernel; any other one is a real refusal and goes to the caller.
    if (errno != EOPNOTSUPP && errno != EISDIR) return fail(os_error_text(errno));
    // A file system without nameless files: a named one, removed at once.
    std::string name = path + "/.kestrova-write-check-XXXXXX";
    // mkstemp overwrites the six X characters in place, so name then holds the path to unlink.
    fd = ::mkstemp(name.data());
    if (fd < 0) return fail(os_error_text(errno));
    ::close(fd);
    ::unlink(name.c_str());
    return Unit{};
}

// Each pass drops the bytes the kernel took and offers the rest: if 100 bytes are offered and 60
// taken, the next write gets 40. Empty input answers 0 without a system call.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing taken and no error: the device will take nothing more.
        if (n == 0) return EIO;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

Result<std::string> read_to_end(int fd) {
    std::string out;
    struct stat st {};
    // The size only saves reallocations. The loop below reads until end of file, so a file that
    // grows, or reports size 0 as those in /proc do, is still read in full.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return os_fail(errno);
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

Result<std::string> read_opened(int fd) {
    // Nothing may run between the open and this line, or errno could belong to another call.
    if (fd < 0) return os_fail(errno);
    auto bytes = read_to_end(fd);
    ::close(fd);
    return bytes;
}

void sync_folder(int folder_fd) {
    if (folder_fd >= 0) (void)::fsync(folder_fd);
}

void sync_folder_of(const std::string& path) {
    int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    sync_folder(fd);
    ::close(fd);
}

// ---- WholeFile ---------------------------------------------------------------------------

WholeFile::WholeFile(int folder_fd, std::string folder_path, std::string name, std::string temp_name, int fd)
    : folder_fd_(folder_fd),
      folder_path_(std::move(folder_path)),
      name_(std::move(name)),
      temp_name_(std::move(temp_name)),
      fd_(fd) {}

// The source is left with no descriptors and marked committed, so its destructor neither closes
// the shared ones nor removes the temporary file that now belongs to this object.
WholeFile::WholeFile(WholeFile&& o) noexcept
    : folder_fd_(std::exchange(o.folder_fd_, -1)),
      folder_path_(std::move(o.folder_path_)),
      name_(std::move(o.name_)),
      temp_name_(std::move(o.temp_name_)),
      fd_(std::exchange(o.fd_, -1)),
      committed_(std::exchange(o.committed_, true)) {}

// The unlink is relative to folder_fd_, so that descriptor has to be closed last.
WholeFile::~WholeFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && folder_fd_ >= 0 && !temp_name_.empty()) ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
    if (folder_fd_ >= 0) ::close(folder_fd_);
}

Result<WholeFile> WholeFile::create(int folder_fd, std::string name, mode_t mode) {
    // The final name must be a single entry of the folder; a slash would let the rename reach
    // outside it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return os_fail(EINVAL);
    int folder = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return os_fail(errno);
    const std::string stem = "." + temp_stem(name) + std::string(kWholeFileTempMark);
    // Only a name collision is worth another random suffix. Other errors end the loop at once,
    // with errno saved before close can change it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string temp = stem + random_name_suffix();
        int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // From here the object owns both descriptors. folder_path_ stays empty, which makes
        // temp_path ask the kernel for the folder.
        if (fd >= 0) return WholeFile(folder, "", std::move(name), std::move(temp), fd);
        if (errno != EEXIST) {
            int err = errno;
            ::close(folder);
            return os_fail(err);
        }
    }
    ::close(folder);
    return os_fail(EEXIST);
}

Result<WholeFile> WholeFile::create_at(const std::string& path, mode_t mode) {
    const std::string folder = folder_of(path);
    const auto slash = path.find_last_of('/');
    // A path that ends in a slash yields an empty name, which create refuses with EINVAL.
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return os_fail(errno);
    // create duplicates the descriptor, so this one is closed whether it succeeded or not.
    auto made = create(fd, std::move(name), mode);
    ::close(fd);
    if (made) made.value().folder_path_ = folder;
    return made;
}

std::string WholeFile::temp_path() const {
    std::string folder = folder_path_;
    if (folder.empty()) {
        char buf[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(folder_fd_);
        // readlink writes no terminating zero, so the returned length sets the end of the string.
        ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
        if (n > 0) folder.assign(buf, static_cast<std::size_t>(n));
    }
    return (folder == "/" ? "" : folder) + "/" + temp_name_;
}

// Leaving fd_ at -1 makes later write calls fail with EBADF and sends commit down its reopen path.
void WholeFile::hand_to_writer() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    // The writer makes the file itself, so a run that wrote nothing is seen
    // as such at commit; the random name stays ours to use.
    ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
}

Result<Unit> WholeFile::write(std::string_view bytes) {
    if (fd_ < 0) return os_fail(EBADF);
    if (int err = write_all(fd_, bytes)) return os_fail(err);
    return Unit{};
}

// The order is flush, rename, flush folder: renaming before the data is on disk could leave an
// empty or partial file under the final name after a power cut. On failure committed_ stays false,
// so the destructor still removes the temporary file. After "File exists" the caller may use
// set_name and commit again; fd_ is then -1, so the file is reopened by name.
Result<Unit> WholeFile::commit(Replace replace) {
    if (committed_) return Unit{};
    if (fd_ >= 0) {
        const int fd = std::exchange(fd_, -1);
        const int synced = ::fsync(fd);
        // Saved now because close may overwrite errno; it is used only when fsync failed.
        const int err = errno;
        // close(2) reports late write failures (NFS, full disks).
        if (::close(fd) != 0) return os_fail(errno);
        if (synced != 0) return os_fail(err);
    } else {
        // Written by another program through its path: opened again by
        // name, since that program may even have replaced the file.
        int fd = ::openat(folder_fd_, temp_name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return os_fail(errno);
        struct stat st;
        // Anything but a regular file, such as a folder put under the temporary name, is refused
        // with EINVAL. fsync works on a read-only descriptor.
        int synced = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fsync(fd) : (errno = EINVAL, -1);
        int err = errno;
        ::close(fd);
        if (synced != 0) return os_fail(err);
    }
    if (replace == Replace::OnlyWhenAbsent) {
        // The kernel checks and renames in one step, so a file appearing at the last moment is not
        // overwritten.
        if (::renameat2(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str(), RENAME_NOREPLACE) != 0) {
            // File systems without the flag (some network and FUSE ones) get
            // a look first; the window between the two is theirs to bear.
            if (errno != EINVAL && errno != ENOSYS) return os_fail(errno);
            struct stat there;
            // Links are not followed, so even a dangling link counts as taking the name.
            if (::fstatat(folder_fd_, name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0)
                return os_fail(EEXIST);
            if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0)
                return os_fail(errno);
        }
    } else if (::renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
        return os_fail(errno);
    }
    // Set straight after the rename, since the temporary name is gone. The folder flush that
    // follows cannot turn the commit into a failure.
    committed_ = true;
    sync_folder(folder_fd_);
    return Unit{};
}

}  // namespace kestrova::platform
