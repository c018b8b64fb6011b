#pragma once
// Shows a file in the desktop's file manager, selected: the session bus'
// org.freedesktop.FileManager1.ShowItems, else xdg-open on its folder,
// started detached. Blocks the calling worker for the D-Bus call only.
#include <string>

#include "platform/result.h"

namespace kestrova::platform {

// The error is the system's description of the failed start of xdg-open.
Result<Unit> reveal_in_file_manager(const std::string& path);

}  // namespace kestrova::platform
