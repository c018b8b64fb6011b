#pragma once
// The backup's bridge commands (`backup|…`): each reads and checks its
// arguments here, resolves paths through the file scope, picks the store's
// SQL alias and hands the work to `backup/` on that alias's strand. What
// the commands do, and their answers, is `src/backup/README.md`.
//
// Command starts run on the GTK thread and only queue work; bodies run on
// the SQL aliases' strands or the worker runtime. Never logs or answers the
// key; rescue copies live only in the data folder's `backups`, read and
// written by plain names checked here. A picked backup is read only from
// the file the user chose in `backup|pick`'s chooser, named by its token.
#include <memory>
#include <string_view>

#include "ext/registry.h"
#include "ext/sql.h"

namespace kestrova::ext {

inline constexpr std::string_view kBadRescueName = "invalid rescue copy name";
inline constexpr std::string_view kNoHeldDocument = "no opened backup document with this token";
inline constexpr std::string_view kNoPickedFile = "no picked backup file with this token";
inline constexpr std::string_view kNoFileChooser = "native dialogs are not available";

void register_backup(shell::CommandTable& table, HostServices& services,
                     const std::shared_ptr<SqlStrands>& sql);

}  // namespace kestrova::ext
