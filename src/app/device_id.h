#pragma once
// The installation's device identifier, kept in <data folder>/secure/
// device_id.txt so that it survives a cleared web storage.
//
// A stored identifier is answered as it is (trimmed) whenever it is valid:
// valid UTF-8, at least 16 bytes after trimming Unicode white space, and no
// control character (C0, DEL or C1). Otherwise a new "device-<uuid v4>" is
// written through device_id.tmp (written, synced, closed, renamed), so the
// file is always either the old one or the whole new one.
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kestrova::app {

inline constexpr std::string_view kDeviceIdFile = "device_id.txt";
inline constexpr std::string_view kDeviceIdTmpFile = "device_id.tmp";
inline constexpr std::string_view kSecureFolder = "secure";
inline constexpr std::string_view kDeviceIdPrefix = "device-";

// Takes text already trimmed.
bool valid_device_id(std::string_view text);

// data_dir is the application data folder, or the text of the failure to
// find it.
Result<std::string> get_or_create_device_id(const Result<std::string>& data_dir);

}  // namespace kestrova::app
