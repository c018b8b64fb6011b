#pragma once
// The program's folders on Linux: data and local data are both
// $XDG_DATA_HOME/<identifier>; the log folder is its logs/; temp is the
// system's. Downloads is the user's special folder, else ~/Downloads.
#include <string>
#include <string_view>

namespace kestrova::platform {

struct AppFolders {
    std::string data;
    std::string local_data;
    std::string log;
    std::string temp;
    std::string downloads;
};

AppFolders resolve_app_folders(std::string_view identifier);

}  // namespace kestrova::platform
