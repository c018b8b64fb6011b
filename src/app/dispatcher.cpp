/*
 * Routes a call by its command name to a function and sends the result back through the call's
 * reply. The table pairs each name with a body and with the moment it runs; dispatch_in finds the
 * entry, then either runs it on the calling thread or hands it to the runtime. Most bodies are
 * thin adapters that pick the part of AppHandle their command needs. The handle is shared by all
 * calls and is read when a body runs, not when the table is built.
 */
#include "app/dispatcher.h"

#include <array>

#include "app/app_context.h"
#include "app/device_id.h"
#include "ext/session_gate.h"
#include "print/commands.h"
#include "shell/bridge.h"
#include "updater/commands.h"

namespace kestrova::app {
namespace {

// An empty folder becomes a failed Result, which comes back as "app_data_dir error: unknown path".
// Passed on as a plain string it would make the path "/secure", at the root of the file system.
Result<shell::Json> device_id_body(const AppHandle& app, const shell::Json&, std::string_view) {
    Result<std::string> data_dir = app.folders.data.empty() ? Result<std::string>(fail("unknown path"))
                                                            : Result<std::string>(app.folders.data);
    auto id = get_or_create_device_id(data_dir);
    if (!id) return fail(id.error());
    return shell::Json(id.value());
}

// Only remembers the size: the window's print handler applies it to the
// print() that follows.
Result<shell::Json> set_print_page_size_body(const AppHandle& app, const shell::Json& args,
                                             std::string_view name) {
    auto size = shell::read_print_page_size(args, name);
    if (!size) return fail(size.error());
    // Tested after the arguments, so a malformed size is reported as such even where there is
    // nowhere to keep it.
    if (!app.next_print_page_size)
        return fail("command " + std::string(name) + " is not supported on this system");
    app.next_print_page_size->set(size.value());
    return shell::Json(nullptr);
}

// Runs as a task while sign_out runs on the delivering thread, so the session gate is entered from
// more than one thread.
Result<shell::Json> sign_in_body(const AppHandle& app, const shell::Json& args, std::string_view name) {
    if (!app.sessions) return fail("command " + std::string(name) + " is not supported on this system");
    return app.sessions->sign_in(args, name);
}

Result<shell::Json> sign_out_body(const AppHandle& app, const shell::Json&, std::string_view name) {
    if (!app.sessions) return fail("command " + std::string(name) + " is not supported on this system");
    app.sessions->sign_out();
    return shell::Json(nullptr);
}

// The gate refuses it without a live token; past the gate it is alive.
Result<shell::Json> session_alive_body(const AppHandle&, const shell::Json&, std::string_view) {
    return shell::Json(true);
}

// The command is a template argument, so each use yields a plain function whose address fits
// CommandBody and can sit in a constexpr table.
template <updater::Command F>
Result<shell::Json> updater_body(const AppHandle& app, const shell::Json& args, std::string_view name) {
    return F(app.updater, args, name);
}

template <print::PlainCommand F>
Result<shell::Json> print_body(const AppHandle& app, const shell::Json& args, std::string_view name) {
    return F(app.print, args, name);
}

// Taking CallArgs instead of Json selects the other CommandEntry constructor, which fills
// record_body and leaves body null.
template <print::RecordCommand F>
Result<shell::Json> print_record_body(const AppHandle& app, const CallArgs& args, std::string_view name) {
    return F(app.print, print::RecordCall{args.json, args.repeated, name});
}

// The print and update commands join here, one line each, as their bodies land.
constexpr std::array kCommands{
    CommandEntry{"get_or_create_device_id", Runs::AtOnce, device_id_body},
    // A password derivation and the accounts' read: never on the GTK thread.
    CommandEntry{"sign_in", Runs::Task, sign_in_body},
    // At once, so no call sent after it still finds the session open.
    CommandEntry{"sign_out", Runs::AtOnce, sign_out_body},
    CommandEntry{"session_alive", Runs::AtOnce, session_alive_body},
    CommandEntry{"list_printers", Runs::Task, print_body<print::list_printers_command>},
    CommandEntry{"get_default_printer", Runs::Task, print_body<print::get_default_printer_command>},
    CommandEntry{"set_default_printer", Runs::Task, print_body<print::set_default_printer_command>},
    CommandEntry{"escpos_print_raw", Runs::Task, print_record_body<print::escpos_print_raw_command>},
    CommandEntry{"select_pdf_output_path", Runs::Task, print_body<print::select_pdf_output_path_command>},
    CommandEntry{"export_pdf_document", Runs::Task, print_record_body<print::export_pdf_document_command>},
    CommandEntry{"reveal_pdf_in_folder", Runs::Task, print_body<print::reveal_pdf_in_folder_command>},
    CommandEntry{"set_print_page_size", Runs::AtOnce, set_print_page_size_body},
    CommandEntry{"silent_print_html", Runs::Task, print_record_body<print::silent_print_html_command>},
    CommandEntry{"desktop_check_update", Runs::Task, updater_body<updater::desktop_check_update>},
    CommandEntry{"desktop_install_update", Runs::Task, updater_body<updater::desktop_install_update>},
};

// The mask is computed at compile time: "sign_in" sets bit 7 and "sign_out" bit 8. A name must
// stay under 64 bytes, since a longer one would shift past the mask and stop the build.
constexpr CommandSet kCommandSet{kCommands, name_lengths(kCommands)};

}  // namespace

bool dispatch_in(const CommandSet& set, const AppHandle& app, shell::Invocation& inv) {
    const std::size_t length = inv.cmd.size();
    // The bound comes first because shifting a 64-bit value by 64 or more is undefined. A 7-byte
    // name finds its bit set and goes on to the comparison; a 5-byte one ends here with the
    // program's own table.
    if (length >= 64 || !(set.lengths >> length & 1)) return false;
    const CommandEntry* entry = nullptr;
    for (const auto& e : set.entries) {
        if (e.name.size() == length && e.name == inv.cmd) {
            entry = &e;
            break;
        }
    }
    // Nothing has been moved out of inv yet, so the caller still holds the whole call and can
    // answer it.
    if (!entry) return false;

    // Holds the handle by reference and the entry by pointer, and is copied into the task: both
    // the AppHandle and the array behind set.entries must outlive every spawned call. The
    // arguments come in as parameters so that the same closure serves borrowed and moved ones.
    auto run = [&app, entry](const shell::Json& args, const std::vector<shell::RepeatedKey>& repeated) {
        if (entry->record_body) return entry->record_body(app, CallArgs{args, repeated}, entry->name);
        return entry->body(app, args, entry->name);
    };
    if (entry->runs == Runs::AtOnce) {
        shell::answer(*inv.reply, run(inv.args, inv.repeated_keys));
        return true;
    }
    // The body reads its own arguments inside the task: a missing or ill-typed
    // key fails the call there, before anything else runs.
    app.runtime->spawn([run, name = entry->name, args = std::move(inv.args),
                        repeated = std::move(inv.repeated_keys), reply = inv.reply] {
        // The task owns the arguments and repeated keys and has its own copy of the reply pointer,
        // so it does not touch inv, which may be gone by now.
        shell::guard_body(*reply, name, [&] { shell::answer(*reply, run(args, repeated)); });
    });
    return true;
}

const CommandSet& own_commands() { return kCommandSet; }

// run_application installs this as the host's handler before it has filled the runtime, sessions
// and dialogs of the handle; passing the handle by reference lets later calls see them.
bool dispatch_command(const AppHandle& app, shell::Invocation& inv) {
    return dispatch_in(kCommandSet, app, inv);
}

}  // namespace kestrova::app
