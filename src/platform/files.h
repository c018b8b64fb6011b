#pragma once
// Small file-system steps whose failures must read like the system's own
// ("File exists (os error 17)").
#include <string>

#include "platform/result.h"

namespace kestrova::platform {

// mkdir -p: an existing folder is fine, an existing file in the way is not.
Result<Unit> create_dir_all(const std::string& path);

}  // namespace kestrova::platform
