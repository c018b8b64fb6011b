#pragma once
// System failures reach the page as "<description> (os error <N>)", the form
// the callers classify by ("No such file or directory (os error 2)"), so every
// bridge builds them here.
#include <string>
#include <system_error>

namespace kestrova::platform {

std::string os_error_text(int errnum);
// For std::filesystem failures; a code that is not a system error keeps its
// own message without the suffix.
std::string os_error_text(const std::error_code& ec);

}  // namespace kestrova::platform
