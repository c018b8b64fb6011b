#include "records/sqlite_failure.h"

namespace kestrova::records {

std::string sqlite_failure(int extended_code, std::string_view message, int system_errno) {
    std::string text(message);
    const int primary = extended_code & 0xFF;
    const bool storage = primary == SQLITE_PERM || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
                         primary == SQLITE_CORRUPT || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN ||
                         primary == SQLITE_NOTADB;
    if (!storage) return text;
    text += " (sqlite error " + std::to_string(extended_code) + ")";
    // SQLite keeps the system's errno only for these two; for the others it
    // may be a stale one from an earlier call.
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && system_errno > 0)
        text += " (os error " + std::to_string(system_errno) + ")";
    return text;
}

std::string sqlite_failure(sqlite3* db) {
    return sqlite_failure(sqlite3_extended_errcode(db), sqlite3_errmsg(db), sqlite3_system_errno(db));
}

}  // namespace kestrova::records
