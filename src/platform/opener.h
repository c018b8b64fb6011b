#pragma once
// Opens an address or a file with the desktop's default handler. Callable
// from any thread; nothing is run through a shell.
#include <string_view>

#include "platform/result.h"

namespace kestrova::platform {

// An address with a scheme ("https://…", "mailto:…", "tel:…") goes to its
// handler; an absolute path opens in the program for its file type.
Result<Unit> open_with_default(std::string_view target);

}  // namespace kestrova::platform
