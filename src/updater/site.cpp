/*
 * Judges whether an update could replace the program where it lives, and clears out leftovers of
 * earlier downloads. inspect_site tries the real operation by making a staged file beside the
 * program and records what the system says; judge_site touches no disk and turns those facts into
 * a refusal code with its text, or into none. remove_stale_downloads works separately on the same
 * folder and relies on the staged-file naming of the platform layer to recognise its own files.
 */
#include "updater/site.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/os_error.h"
#include "platform/program_swap.h"
#include "updater/texts.h"

namespace kestrova::updater {
namespace {

std::string name_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

std::chrono::system_clock::time_point modified_at(const struct stat& st) {
    using namespace std::chrono;
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

// Purely textual, so the file need not exist: "prog" gives ".", "/prog" gives "/" and
// "/opt/app/prog" gives "/opt/app".
std::string program_folder(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool is_package_managed(const std::string& program) {
    struct stat st;
    const std::string marker = program_folder(program) + "/" + std::string(kPackageManagedMarker);
    // lstat does not follow links, so a symbolic link or a folder of the marker's name does not
    // count as the marker.
    return ::lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

SiteFacts inspect_site(const std::string& program) {
    SiteFacts facts;
    struct stat program_stat;
    // If the program cannot be read, program_bytes stays 0 and same_file_system keeps its default
    // of true, so neither causes a refusal in judge_site.
    const bool program_known = ::stat(program.c_str(), &program_stat) == 0;
    if (program_known) facts.program_bytes = static_cast<std::uint64_t>(program_stat.st_size);
    int errnum = 0;
    auto probe = platform::StagedProgram::create(program, errnum);
    if (!probe) {
        facts.create_errno = errnum;
        facts.create_error = probe.error();
        return facts;
    }
    struct stat probe_stat;
    if (program_known && ::stat(probe.value().path().c_str(), &probe_stat) == 0)
        facts.same_file_system = probe_stat.st_dev == program_stat.st_dev;
    struct statvfs fs;
    // f_bavail counts the blocks open to unprivileged users in units of f_frsize: 1000 blocks of
    // 4096 give 4096000 bytes. On failure free_bytes stays 0, which judge_site reads as a full
    // disk for a non-zero need.
    if (::statvfs(probe.value().path().c_str(), &fs) == 0)
        facts.free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
    return facts;  // the probe removes its file as it goes
}

std::optional<NotInstallable> judge_site(const SiteFacts& facts, const std::string& program,
                                         std::optional<std::uint64_t> needed_bytes) {
    const std::string folder = program_folder(program);
    // The creation error must be judged first: after one, inspect_site returned early and the
    // device and space facts are still defaults.
    switch (facts.create_errno) {
        case 0:
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            return NotInstallable{std::string(kCodeFolderNotWritable), texts::no_permission(folder)};
        case ENOSPC:
        case EDQUOT:
            return NotInstallable{
                std::string(kCodeNotEnoughSpace),
                texts::not_enough_space(folder, needed_bytes.value_or(facts.program_bytes), 0)};
        default:
            return NotInstallable{std::string(kCodeFolderNotWritable),
                                  texts::cannot_write(folder, facts.create_error)};
    }
    if (!facts.same_file_system)
        return NotInstallable{std::string(kCodeOtherFileSystem), texts::other_file_system(program)};
    const std::uint64_t needed = needed_bytes.value_or(facts.program_bytes);
    if (facts.free_bytes < needed)
        return NotInstallable{std::string(kCodeNotEnoughSpace),
                              texts::not_enough_space(folder, needed, facts.free_bytes)};
    return std::nullopt;
}

std::vector<std::string> remove_stale_downloads(const std::string& program,
                                                std::chrono::system_clock::time_point run_started) {
    std::vector<std::string> removed;
    const std::string folder = program_folder(program);
    const std::string program_name = name_of(program);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return removed;
    // The descriptor belongs to the DIR stream and closes with it. Lookups through it stay in the
    // opened folder even if its path is renamed meanwhile.
    const int dir_fd = ::dirfd(dir.get());
    const uid_t me = ::geteuid();
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (!platform::is_staged_file_name(program_name, name)) continue;
        struct stat st;
        if (::fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A file whose time equals run_started is kept, since it may be this run's own.
        if (!S_ISREG(st.st_mode) || st.st_uid != me || modified_at(st) >= run_started) continue;
        // A file that cannot be removed is passed over silently and left out of the answer.
        if (::unlinkat(dir_fd, entry->d_name, 0) == 0) removed.emplace_back(name);
    }
    return removed;
}

}  // namespace kestrova::updater
