#pragma once
// System failures reach the page as "<description> (os error <N>)", so every
// bridge builds them here. The description is for the person and comes in
// the language of the user's locale ("Arquivo ou diretório inexistente (os
// error 2)" under pt_BR.UTF-8); the page decides on N alone
// (web/platform/errors.ts), so the suffix must stay exactly as it is.
#include <string>
#include <system_error>

namespace kestrova::platform {

std::string os_error_text(int errnum);
// For std::filesystem failures; a code that is not a system error keeps its
// own message without the suffix.
std::string os_error_text(const std::error_code& ec);

}  // namespace kestrova::platform
