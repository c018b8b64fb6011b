/*
 * Decides whether a path lies in an allowed area and opens it starting from a folder of that area.
 * check() resolves the raw text with canonical_path and matches the result against the deny, allow
 * and picked lists, in that order. The caller hands the resolved path to open() or
 * open_folder_of(), which pick a starting folder with root_of() and leave the opening to
 * open_beneath(). The allow and deny lists are filled in the constructor, while picked_ grows
 * during the run and is therefore read and written under picked_mutex_.
 */
#include "shell/scope.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "platform/os_error.h"

namespace kestrova::shell {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        std::size_t j = i;
        while (j < path.size() && path[j] != '/') ++j;
        if (j > i) parts.emplace_back(path.substr(i, j - i));
        i = j;
    }
    return parts;
}

// The root is its own parent, so ".." at the top stays at "/".
std::string parent_of(const std::string& p) {
    auto slash = p.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return p.substr(0, slash);
}

std::string child_of(const std::string& prefix, const std::string& name) {
    return prefix == "/" ? "/" + name : prefix + "/" + name;
}

std::string absolute_of(std::string_view raw) {
    if (!raw.empty() && raw.front() == '/') return std::string(raw);
    char* cwd = getcwd(nullptr, 0);
    std::string base = cwd ? cwd : "/";
    free(cwd);
    return base + "/" + std::string(raw);
}

std::string substitute(const std::string& pattern, const ScopeFolders& f) {
    struct Var {
        std::string_view name;
        const std::string* value;
    };
    const Var vars[] = {{"$APPLOCALDATA", &f.app_local_data}, {"$APPDATA", &f.app_data}, {"$TEMP", &f.temp}};
    for (const auto& v : vars) {
        if (pattern.compare(0, v.name.size(), v.name) != 0) continue;
        auto rest = pattern.substr(v.name.size());
        if (!rest.empty() && rest.front() != '/') continue;  // $APPDATAX is no variable of ours
        // An empty folder would turn "$TEMP/x" into "/x", a path at the root of the file system.
        if (v.value->empty()) throw std::runtime_error("scope folder unknown for " + pattern);
        return *v.value + rest;
    }
    if (!pattern.empty() && pattern.front() == '$')
        throw std::runtime_error("unknown scope variable in " + pattern);
    return pattern;
}

}  // namespace

std::string forbidden_path(std::string_view raw) { return "forbidden path: " + std::string(raw); }

std::string lexical_normal(std::string_view absolute) {
    std::vector<std::string> out;
    for (auto& part : split(absolute)) {
        if (part == ".") continue;
        if (part == "..") {
            if (!out.empty()) out.pop_back();
            continue;
        }
        out.push_back(std::move(part));
    }
    std::string s;
    for (const auto& p : out) s += "/" + p;
    return s.empty() ? "/" : s;
}

// Works through a queue of components while prefix holds the part already resolved. A link's
// target goes back to the front of the queue, so links inside targets are resolved too. With
// /a/link/x and link pointing to ../b, prefix goes from /a to /, /b and /b/x.
Result<std::string> canonical_path(std::string_view raw, Follow follow) {
    auto parts = split(lexical_normal(absolute_of(raw)));
    std::deque<std::string> pending(parts.begin(), parts.end());
    std::string prefix = "/";
    bool resolving = true;
    int links = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        // The input was normalised before the queue was filled, so "." and ".." can only come from
        // a link's target. There ".." is taken against the resolved prefix, as the kernel does.
        if (part == ".") continue;
        if (part == "..") {
            prefix = parent_of(prefix);
            continue;
        }
        std::string candidate = child_of(prefix, part);
        bool last = pending.empty();
        if (!resolving || (last && follow == Follow::ExceptLast)) {
            prefix = std::move(candidate);
            continue;
        }
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0) {
            // Nothing exists from here on (or it cannot be seen, and then the
            // operation itself fails the same way): the rest stays as written.
            resolving = false;
            prefix = std::move(candidate);
            continue;
        }
        if (!S_ISLNK(st.st_mode)) {
            prefix = std::move(candidate);
            continue;
        }
        // The count covers the whole path: the 41st link met ends the walk, which also stops links
        // that point at each other.
        if (++links > kMaxLinks) return fail(platform::os_error_text(ELOOP));
        // Where lstat reports length 0, as for some links under /proc, 256 is taken. The extra
        // byte tells a full read from a cut one: readlink does not report truncation, so a result
        // that fills the buffer is read again into one twice the size.
        std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n;
        for (;;) {
            n = readlink(candidate.c_str(), target.data(), target.size());
            if (n < 0) return fail(platform::os_error_text(errno));
            if (static_cast<std::size_t>(n) < target.size()) break;
            target.resize(target.size() * 2);
        }
        target.resize(static_cast<std::size_t>(n));
        // A relative target goes on from the folder holding the link, which prefix still is.
        if (!target.empty() && target.front() == '/') prefix = "/";
        auto target_parts = split(target);
        pending.insert(pending.begin(), target_parts.begin(), target_parts.end());
    }
    return prefix;
}

bool path_within(std::string_view path, std::string_view root) {
    if (root == "/") return !path.empty() && path.front() == '/';
    if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
    // For root "/data", "/data/x" has a slash at index 5, while "/data-old" has "-" there and is
    // outside. The root "/" is handled above because it already ends in its slash.
    return path.size() == root.size() || path[root.size()] == '/';
}

FileScope::FileScope(const std::vector<std::string>& allow, const std::vector<std::string>& deny,
                     ScopeFolders folders)
    : folders_(std::move(folders)) {
    auto load = [&](const std::vector<std::string>& in, std::vector<Pattern>& out) {
        for (const auto& raw : in) {
            std::string p = substitute(raw, folders_);
            Pattern pat;
            constexpr std::string_view kBelow = "/**";
            if (p.size() >= kBelow.size() &&
                p.compare(p.size() - kBelow.size(), kBelow.size(), kBelow) == 0) {
                pat.below = true;
                p.resize(p.size() - kBelow.size());
            }
            if (p.empty() || p.front() != '/' || p.find('*') != std::string::npos ||
                p.find('?') != std::string::npos || p.find('[') != std::string::npos)
                throw std::runtime_error("unsupported file scope pattern: " + raw);
            pat.base = lexical_normal(p);
            out.push_back(std::move(pat));
        }
    };
    load(allow, allow_);
    load(deny, deny_);
}

// Bases are resolved again on each call, so a folder created or relinked during the run is
// compared by where it leads now.
bool FileScope::matches(const std::vector<Pattern>& patterns, const std::string& resolved) const {
    for (const auto& p : patterns) {
        // The folders themselves may sit behind links (a linked home, say).
        auto base = canonical_path(p.base);
        if (!base) continue;
        if (resolved == base.value() || (p.below && path_within(resolved, base.value()))) return true;
    }
    return false;
}

Result<std::string> FileScope::check(std::string_view raw, Follow follow) const {
    // The system calls take C strings and would stop at an embedded NUL, looking at a shorter path
    // than the one asked for.
    if (raw.empty() || raw.find('\0') != std::string_view::npos) return fail(forbidden_path(raw));
    auto resolved = canonical_path(raw, follow);
    if (!resolved) return fail(forbidden_path(raw));
    const std::string& path = resolved.value();
    // Deny comes before both other lists, so a denied path stays refused even when the user picked
    // it.
    if (matches(deny_, path)) return fail(forbidden_path(raw));
    if (matches(allow_, path)) return resolved;
    std::lock_guard lock(picked_mutex_);
    for (const auto& p : picked_)
        if (path == p.base || (p.below && path_within(path, p.base))) return resolved;
    return fail(forbidden_path(raw));
}

std::string FileScope::root_of(const std::string& resolved) const {
    std::string best;
    auto consider = [&](const std::string& base, bool below) {
        std::string root;
        if (below && path_within(resolved, base))
            root = base;
        else if (resolved == base && base != "/")
            root = parent_of(base);
        else
            return;
        // Each candidate is the path itself or a folder above it, so the longer text is the deeper
        // folder. With "/d" and "/d/sub" both allowed below, "/d/sub/f" starts from "/d/sub".
        if (root.size() > best.size()) best = std::move(root);
    };
    for (const auto& p : allow_) {
        auto base = canonical_path(p.base);
        if (base) consider(base.value(), p.below);
    }
    std::lock_guard lock(picked_mutex_);
    for (const auto& p : picked_) consider(p.base, p.below);
    return best;
}

namespace {

// Without openat2: one component at a time from the root, no link followed;
// the last one is opened with the caller's flags.
int open_walking(int root, const std::string& relative, int flags, mode_t mode) {
    auto parts = split(relative);
    // The walk closes each handle as it moves on; a duplicate leaves the caller's root open.
    int dir = ::dup(root);
    if (dir < 0) return -1;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..") {
            ::close(dir);
            errno = EACCES;
            return -1;
        }
        int next = ::openat(dir, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int err = errno;
        ::close(dir);
        if (next < 0) {
            // With these flags a link in the middle shows up as ENOTDIR or ELOOP. Both become
            // EACCES, and so does a plain file standing where a folder is needed.
            errno = err == ELOOP || err == ENOTDIR ? EACCES : err;
            return -1;
        }
        dir = next;
    }
    const std::string last = parts.empty() ? "." : parts.back();
    int fd = ::openat(dir, last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    const int err = errno;
    ::close(dir);
    if (fd < 0) errno = err == ELOOP ? EACCES : err;
    return fd;
}

}  // namespace

int FileScope::open(const std::string& resolved, int flags, mode_t mode) const {
    return open_checked(resolved, flags, mode, true);
}

namespace {

// Opens root/relative with RESOLVE_BENEATH where the kernel has openat2,
// else by the walk above; -1 and errno on failure.
int open_beneath(const std::string& root, const std::string& relative, int flags, mode_t mode) {
    int dir = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    struct open_how how {};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    // Unlike open, openat2 fails with EINVAL when a mode is given and nothing can be created.
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how);
    // ENOSYS means the kernel has no openat2; EPERM is what some sandbox filters answer for a call
    // they do not know. In both cases the walk's own result and errno count.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = open_walking(dir, relative, flags, mode);
    const int err = errno;
    ::close(dir);
    errno = err;
    return static_cast<int>(fd);
}

std::string relative_to(const std::string& path, const std::string& root) {
    // For root "/a", "/a/b/c" gives "b/c"; root "/" loses only its single slash. The result must
    // not start with a slash, which RESOLVE_BENEATH would refuse.
    return path.size() > root.size() ? path.substr(root == "/" ? 1 : root.size() + 1) : ".";
}

}  // namespace

int FileScope::open_checked(const std::string& resolved, int flags, mode_t mode, bool retry) const {
    const std::string root = root_of(resolved);
    if (root.empty()) {
        errno = EACCES;
        return -1;
    }
    int fd = open_beneath(root, relative_to(resolved, root), flags, mode);
    const int err = errno;
    if (fd < 0 && err == EXDEV) {
        // A link on the way: absolute links are never followed beneath a
        // folder, even one pointing inside. Check where the path leads now
        // and open that, once; a link out of the scope stays refused.
        auto again = retry ? check(resolved) : Result<std::string>(fail(""));
        // The same path would only meet the same EXDEV, so it is not tried again. retry is false
        // the second time, so a link that keeps changing cannot make this recurse without end.
        if (again && again.value() != resolved) return open_checked(again.value(), flags, mode, false);
        errno = EACCES;
        return -1;
    }
    errno = err;
    return fd;
}

int FileScope::open_folder_of(const std::string& resolved) const {
    const std::string root = root_of(resolved);
    if (root.empty()) {
        errno = EACCES;
        return -1;
    }
    // The scope folder itself has no folder of its own in the scope.
    if (resolved == root) {
        errno = EISDIR;
        return -1;
    }
    // resolved lies strictly below root here, so its parent is root or deeper. For an allowed
    // single file the parent is root itself, and "." is opened.
    const std::string folder = parent_of(resolved);
    int fd = open_beneath(root, relative_to(folder, root), O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0 && errno == EXDEV) errno = EACCES;
    return fd;
}

// The path is resolved before the lock is taken, so slow file system work does not hold up a
// check() waiting on the mutex. A path that cannot be resolved adds nothing, and the caller is not
// told.
void FileScope::allow_picked(std::string_view path, bool directory) {
    auto resolved = canonical_path(path);
    if (!resolved) return;
    std::lock_guard lock(picked_mutex_);
    picked_.push_back(Pattern{resolved.value(), directory});
}

}  // namespace kestrova::shell
