/*
 * Gives numbers to things kept open between calls and drops them when the page closes one. The
 * mutex is needed because command bodies run on workers.
 */
#include "ext/resources.h"

#include "shell/args.h"

namespace kestrova::ext {

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    auto id = next_++;
    items_.emplace(id, std::move(resource));
    return id;
}

bool ResourceTable::close(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    // Drops the table's reference only; a call that already fetched the resource keeps it alive
    // until it lets go.
    return items_.erase(id) > 0;
}

std::string unknown_resource(std::uint64_t id) { return "resource id " + std::to_string(id) + " is invalid"; }

void register_resources(shell::CommandTable& table, HostServices& services,
                        const std::shared_ptr<ResourceTable>& resources) {
    table.add("resources|close",
              shell::on_worker(services.runtime, [resources](const shell::Call& call) -> Result<shell::Json> {
                  auto rid = shell::args::unsigned_integer(call.args, call.cmd, "rid");
                  if (!rid) return fail(rid.error());
                  // The range test comes first: cut to 32 bits, 4294967297 would become 1 and
                  // close another resource.
                  if (rid.value() > UINT32_MAX || !resources->close(static_cast<std::uint32_t>(rid.value())))
                      return fail(unknown_resource(rid.value()));
                  return shell::Json(nullptr);
              }));
}

}  // namespace kestrova::ext
