#pragma once
// Backup and restore on the host, for the page's restore:
//
// - `backup|restore_records`: the backup's records arrive once, as the
//   page's own JSON texts; here each is sealed under the data key
//   ("enc:v1:", as the page seals) and written, the 18 collections emptied
//   first, in ONE transaction on the store's connection (its SQL alias, in
//   that alias's order), and the answer counts the rows by collection from
//   SQL before the commit. Any failure rolls the whole of it back.
// - `backup|rescue_copy`: the store and the key-value file copied whole
//   with SQLite's backup interface into the backups folder, each under a
//   temporary name, flushed, then renamed: a copy is either whole or absent.
// - `backup|put_back`: a rescue copy written back into a store's (or the
//   key-value file's) open connection, in one step.
//
// Runs on the SQL aliases' strands (never the GTK thread). Never logs or
// answers the key; file names are checked here: rescue copies live only in
// the data folder's `backups`, read and written by plain names.
#include <memory>
#include <string_view>

#include "ext/registry.h"
#include "ext/sql.h"

namespace kestrova::ext {

inline constexpr std::string_view kBadRescueName = "invalid rescue copy name";
inline constexpr std::string_view kNoHeldDocument = "no opened backup document with this token";

void register_backup(shell::CommandTable& table, HostServices& services,
                     const std::shared_ptr<SqlStrands>& sql);

}  // namespace kestrova::ext
