#pragma once
// Logging bridge: a page line goes into the host log under the target
// "webview:<location>" (or "webview"). The host admits info and above, so
// the page's debug and trace lines never reach the files.
#include <optional>
#include <string_view>

#include "ext/registry.h"
#include "shell/logging.h"

namespace kestrova::ext {

// "trace", "debug", "info", "warn", "error", or their numbers 1 to 5.
std::optional<shell::LogLevel> page_log_level(const shell::Json& value);

void register_log(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
