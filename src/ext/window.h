#pragma once
// Window bridge for the page's own window: close (a close request, like the
// title-bar button), destroy (ends the run), full screen, theme, toggle
// maximize and the read-only queries. Moving, resizing, minimizing,
// retitling, hiding, showing and new windows are not granted.
#include "ext/registry.h"

namespace kestrova::ext {

void register_window(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
