#pragma once
// SQLite's error text with a failure of the storage under it named, so the
// page can tell a full disk or a vanished file from a refused statement.
// Pure text building: any thread, no I/O. Both the SQL bridge and the bulk
// read of records answer with it, so it sits below both.
#include <sqlite3.h>

#include <string>
#include <string_view>

namespace kestrova::records {

// SQLite's text; a failure of the storage under it (read-only, full, cannot
// open, I/O, damaged) carries " (sqlite error <extended code>)" and, when a
// system call failed, " (os error <errno>)", which the page decides on.
std::string sqlite_failure(int extended_code, std::string_view message, int system_errno);
std::string sqlite_failure(sqlite3* db);

}  // namespace kestrova::records
