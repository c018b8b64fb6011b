#include "platform/files.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace kestrova::platform {
namespace {

bool is_dir(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Result<Unit> create_dir_all(const std::string& path) {
    if (path.empty()) return fail(os_error_text(ENOENT));
    if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
    int err = errno;
    if (err == EEXIST && is_dir(path)) return Unit{};
    if (err != ENOENT) return fail(os_error_text(err));
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return fail(os_error_text(err));
    auto parent = create_dir_all(path.substr(0, slash));
    if (!parent) return parent;
    if (::mkdir(path.c_str(), 0777) == 0) return Unit{};
    err = errno;
    if (err == EEXIST && is_dir(path)) return Unit{};
    return fail(os_error_text(err));
}

}  // namespace kestrova::platform
