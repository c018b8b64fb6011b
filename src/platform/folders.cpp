#include "platform/folders.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kestrova::platform {
namespace {

// A folder this user alone owns and reaches, made when missing. Refuses a
// link or another user's folder in its place rather than trust it.
bool make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    return (st.st_mode & 0777) == 0700 || ::chmod(dir.c_str(), 0700) == 0;
}

}  // namespace

std::string private_temp_dir(std::string_view identifier) {
    namespace fs = std::filesystem;
    const std::string name(identifier);
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::path(runtime).is_absolute()) {
        fs::path dir = fs::path(runtime) / name;
        if (make_private_dir(dir)) return dir.string();
    }
    const char* cache = g_getenv("XDG_CACHE_HOME");
    fs::path base = (cache && *cache) ? fs::path(cache) : fs::path(g_get_home_dir()) / ".cache";
    fs::path dir = base / name / "tmp";
    make_private_dir(dir);  // if this fails too, file calls there fail with the system's reason
    return dir.string();
}

namespace {

// The nearest existing folder of path allows running code from it.
bool allows_code(std::filesystem::path path) {
    struct statvfs fs {};
    while (!path.empty()) {
        if (::statvfs(path.c_str(), &fs) == 0) return (fs.f_flag & ST_NOEXEC) == 0;
        if (path == path.parent_path()) break;
        path = path.parent_path();
    }
    return false;
}

}  // namespace

std::vector<std::string> code_folder_candidates(std::string_view identifier) {
    namespace fs = std::filesystem;
    const std::string name(identifier);
    std::vector<std::string> out;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && fs::path(runtime).is_absolute() && allows_code(runtime))
        out.push_back((fs::path(runtime) / (name + ".webext")).string());
    const char* cache = g_getenv("XDG_CACHE_HOME");
    fs::path base = (cache && *cache) ? fs::path(cache) : fs::path(g_get_home_dir()) / ".cache";
    if (allows_code(base)) out.push_back((base / name / "webext").string());
    return out;
}

AppFolders resolve_app_folders(std::string_view identifier) {
    namespace fs = std::filesystem;
    AppFolders f;
    // g_get_user_data_dir() caches its answer for the life of the process;
    // read the variable ourselves so tests can point it elsewhere.
    const char* xdg = g_getenv("XDG_DATA_HOME");
    fs::path base = (xdg && *xdg) ? fs::path(xdg) : fs::path(g_get_home_dir()) / ".local" / "share";
    f.data = (base / std::string(identifier)).string();
    f.local_data = f.data;
    f.log = (fs::path(f.local_data) / "logs").string();
    // Never the shared /tmp: the page may read and write all of $TEMP.
    f.temp = private_temp_dir(identifier);
    const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    f.downloads = dl ? dl : (fs::path(g_get_home_dir()) / "Downloads").string();
    return f;
}

}  // namespace kestrova::platform
