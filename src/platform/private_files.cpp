/*
 * Brings an existing folder tree to owner-only modes and sets the process mask so that files
 * created later start that way. The walk settles the top folder first, then each entry the
 * iterator reaches, and collects failed mode changes instead of stopping at them.
 */
#include "platform/private_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/os_error.h"

namespace kestrova::platform {
namespace {

constexpr mode_t kFolderMode = 0700;

int chmod_path(const std::string& path, mode_t mode) { return ::chmod(path.c_str(), mode) == 0 ? 0 : errno; }

}  // namespace

void make_new_files_private() { ::umask(077); }

// Drops group, other and set-id bits: 0644 gives 0600, 04755 gives 0700.
mode_t owner_only(mode_t mode) { return mode & 0700; }

std::vector<ModeFailure> restrict_to_owner(const std::string& folder, const ChangeMode& change) {
    namespace fs = std::filesystem;
    std::vector<ModeFailure> failures;
    const ChangeMode& set_mode = change ? change : ChangeMode(chmod_path);

    auto settle = [&](const fs::path& path) {
        struct stat st;
        // An entry that cannot be examined, such as one deleted since it was listed, is skipped
        // without a failure record.
        if (::lstat(path.c_str(), &st) != 0) return;
        mode_t current = st.st_mode & 07777;
        mode_t wanted;
        if (S_ISDIR(st.st_mode))
            wanted = kFolderMode;
        else if (S_ISREG(st.st_mode))
            wanted = owner_only(current);
        else
            return;  // links, sockets, fifos: left as they are
        if (current == wanted) return;
        if (int err = set_mode(path.string(), wanted); err != 0)
            failures.push_back({path.string(), os_error_text(err)});
    };

    std::error_code ec;
    // symlink_status does not follow links, so a link given as the top folder is left alone too.
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return failures;
    // Each folder is settled before the iterator opens it, so one that lacked the owner's read bit
    // can be listed afterwards.
    settle(folder);
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (auto end = fs::recursive_directory_iterator(); !ec && it != end; it.increment(ec))
        settle(it->path());
    // A folder that cannot be listed stops the walk; what was reached is done.
    if (ec) failures.push_back({folder, os_error_text(ec)});
    return failures;
}

}  // namespace kestrova::platform
