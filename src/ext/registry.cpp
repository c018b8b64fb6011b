#include "ext/registry.h"

#include "ext/app.h"
#include "ext/backup.h"
#include "ext/dialog.h"
#include "ext/event.h"
#include "ext/fs.h"
#include "ext/log.h"
#include "ext/path.h"
#include "ext/resources.h"
#include "ext/shell.h"
#include "ext/sql.h"
#include "ext/window.h"

namespace kestrova::ext {

std::shared_ptr<SqlStrands> register_extensions(shell::CommandTable& table, HostServices& services) {
    auto resources = std::make_shared<ResourceTable>();
    // The framework's own areas come with the shell.
    register_app(table, services);
    register_event(table, services);
    register_path(table, services);
    register_window(table, services);
    register_resources(table, services, resources);
    // Then the extensions, in the host's order.
    register_log(table, services);
    auto sql = register_sql(table, services);
    register_dialog(table, services);
    register_fs(table, services, resources);
    register_shell(table, services);
    // Backup and restore write the stores through the SQL aliases.
    register_backup(table, services, sql);
    // The updater has no bridge commands of its own yet.
    return sql;
}

}  // namespace kestrova::ext
