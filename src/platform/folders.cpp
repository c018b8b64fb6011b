#include "platform/folders.h"

#include <glib.h>

#include <filesystem>

namespace kestrova::platform {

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
    const char* tmp = g_getenv("TMPDIR");
    f.temp = (tmp && *tmp) ? tmp : g_get_tmp_dir();
    const char* dl = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    f.downloads = dl ? dl : (fs::path(g_get_home_dir()) / "Downloads").string();
    return f;
}

}  // namespace kestrova::platform
