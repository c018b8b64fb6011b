#include "app/dispatcher.h"

#include <array>

#include "app/app_context.h"
#include "app/device_id.h"
#include "updater/commands.h"

namespace kestrova::app {
namespace {

Result<shell::Json> device_id_body(const AppHandle& app, const shell::Json&, std::string_view) {
    Result<std::string> data_dir = app.folders.data.empty() ? Result<std::string>(fail("unknown path"))
                                                            : Result<std::string>(app.folders.data);
    auto id = get_or_create_device_id(data_dir);
    if (!id) return fail(id.error());
    return shell::Json(id.value());
}

// The print and update commands join here, one line each, as their bodies land.
constexpr std::array kCommands{
    CommandEntry{"get_or_create_device_id", Runs::AtOnce, device_id_body},
    CommandEntry{"desktop_check_update", Runs::Task, updater::desktop_check_update},
    CommandEntry{"desktop_install_update", Runs::Task, updater::desktop_install_update},
};

constexpr CommandSet kCommandSet{kCommands, name_lengths(kCommands)};

void answer(shell::Responder& reply, Result<shell::Json> result) {
    if (result)
        reply.resolve(std::move(result).value());
    else
        reply.reject(result.error());
}

}  // namespace

bool dispatch_in(const CommandSet& set, const AppHandle& app, shell::Invocation& inv) {
    const std::size_t length = inv.cmd.size();
    if (length >= 64 || !(set.lengths >> length & 1)) return false;
    const CommandEntry* entry = nullptr;
    for (const auto& e : set.entries) {
        if (e.name.size() == length && e.name == inv.cmd) {
            entry = &e;
            break;
        }
    }
    if (!entry) return false;

    if (entry->runs == Runs::AtOnce) {
        answer(*inv.reply, entry->body(app, inv.args, entry->name));
        return true;
    }
    // The body reads its own arguments inside the task: a missing or ill-typed
    // key fails the call there, before anything else runs.
    app.runtime->spawn(
        [&app, body = entry->body, name = entry->name, args = std::move(inv.args), reply = inv.reply] {
            try {
                answer(*reply, body(app, args, name));
            } catch (const std::exception& e) {
                reply->reject(std::string(name) + " failed: " + e.what());
            }
        });
    return true;
}

const CommandSet& own_commands() { return kCommandSet; }

bool dispatch_command(const AppHandle& app, shell::Invocation& inv) {
    return dispatch_in(kCommandSet, app, inv);
}

}  // namespace kestrova::app
