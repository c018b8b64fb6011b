#pragma once
// The program's folders on Linux: data and local data are both
// $XDG_DATA_HOME/<identifier>; the log folder is its logs/; temp is a folder
// of this program for this user alone (0700), never the shared /tmp, since
// the page may read and write all of it. Downloads is the user's special
// folder, else ~/Downloads.
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::platform {

struct AppFolders {
    std::string data;
    std::string local_data;
    std::string log;
    std::string temp;
    std::string downloads;
};

// Makes the temporary folder when missing.
AppFolders resolve_app_folders(std::string_view identifier);

// $XDG_RUNTIME_DIR/<identifier>, else $XDG_CACHE_HOME (~/.cache)/<identifier>/tmp;
// made 0700 when missing, and never a link or another user's folder.
std::string private_temp_dir(std::string_view identifier);

// Where the program may place code of its own for WebKit to load, best
// first: $XDG_RUNTIME_DIR/<identifier>.webext, then
// $XDG_CACHE_HOME (~/.cache)/<identifier>/webext. Outside the temporary
// folder on purpose: the page may write all of that one. A file system
// mounted noexec is left out (a library there cannot be loaded). Nothing is
// made here.
std::vector<std::string> code_folder_candidates(std::string_view identifier);

}  // namespace kestrova::platform
