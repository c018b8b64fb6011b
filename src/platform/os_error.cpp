#include "platform/os_error.h"

#include <cstring>

namespace kestrova::platform {

std::string os_error_text(int errnum) {
    char buf[256];
    // The GNU variant may answer a static text instead of filling buf.
    const char* text = strerror_r(errnum, buf, sizeof buf);
    return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

std::string os_error_text(const std::error_code& ec) {
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return os_error_text(ec.value());
    return ec.message();
}

}  // namespace kestrova::platform
