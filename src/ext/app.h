#pragma once
// Application bridge: the product's name, version and identifier, and the
// web view's version as the framework version.
#include "ext/registry.h"

namespace kestrova::ext {

void register_app(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
