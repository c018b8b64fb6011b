#pragma once
// Shell opening: an address or an attachment preview goes to the desktop's
// default handler. Nothing is executed, spawned or written to a child.
//
// The address rule: "mailto:", "tel:", "http://" or "https://", then a
// letter, digit or underscore, then at least one more character ("https://a"
// and "tel:1" are refused, "https://ab" passes). The one other thing opened
// is a file directly inside temp/usados-preview of the data or local data
// folder, judged after its links are resolved.
#include <string>
#include <string_view>

#include "ext/registry.h"

namespace kestrova::ext {

bool allowed_address(std::string_view address);

// The address or resolved preview path to open, or the validation error.
Result<std::string> open_target(std::string_view path, const platform::AppFolders& folders);

std::string address_refused(std::string_view path);

void register_shell(shell::CommandTable& table, HostServices& services);

}  // namespace kestrova::ext
