#pragma once
// Dialog bridge: message and confirmation boxes, open and save dialogs. The
// yes/no question box is not granted. A picked file or folder joins the file
// scope for the rest of the run, which is how the page may then read or
// write it.
#include "ext/registry.h"

namespace kestrova::ext {

void register_dialog(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
