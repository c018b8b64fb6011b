#pragma once
// Event bridge: the page says which events it listens to and may send events
// to itself through the host. The listener list is what makes a window close
// go to the page while it listens to "close-requested".
#include "ext/registry.h"

namespace kestrova::ext {

void register_event(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
