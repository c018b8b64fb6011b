#pragma once
// The program's own commands: every IPC call whose name has no source
// prefix comes here (after the bridge has checked that it comes from our own
// page).
//
// A name is matched byte for byte, after a cheap prefilter on its length.
// Task commands are moved onto the worker runtime at once and read their
// arguments there; get_or_create_device_id and set_print_page_size are
// answered at once on the delivering (GTK) thread. A command joins the table with one line.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/folders.h"
#include "platform/result.h"
#include "print/env.h"
#include "shell/ipc.h"
#include "shell/page_print.h"
#include "shell/runtime.h"
#include "updater/env.h"

namespace kestrova::ext {
class SessionGate;
}  // namespace kestrova::ext

namespace kestrova::app {

struct AppContext;

// What the command bodies get besides their arguments. Outlives every call.
struct AppHandle {
    const AppContext* context = nullptr;
    platform::AppFolders folders;
    shell::Runtime* runtime = nullptr;
    print::PrintEnv print{};        // printers, save dialog, Chromium, file manager
    updater::UpdaterEnv updater{};  // own settings, program file, what closes before the swap
    // The sheet the page announces for its next print (the window's print
    // handler takes it). Null: the announcement is refused.
    shell::NextPrintPageSize* next_print_page_size = nullptr;
    // The host's sign-in (sign_in, sign_out). Null: both are refused.
    ext::SessionGate* sessions = nullptr;
};

enum class Runs { Task, AtOnce };

// args is the call's whole argument object; name is the command's, for the
// argument errors.
using CommandBody = Result<shell::Json> (*)(const AppHandle& app, const shell::Json& args,
                                            std::string_view name);

// For commands that read a record under one key: they must also refuse a
// field the page gave twice, which the parsed object no longer shows.
struct CallArgs {
    const shell::Json& json;
    const std::vector<shell::RepeatedKey>& repeated;
};
using RecordCommandBody = Result<shell::Json> (*)(const AppHandle& app, const CallArgs& args,
                                                  std::string_view name);

struct CommandEntry {
    std::string_view name;
    Runs runs;
    CommandBody body = nullptr;
    RecordCommandBody record_body = nullptr;

    constexpr CommandEntry(std::string_view n, Runs r, CommandBody b) : name(n), runs(r), body(b) {}
    constexpr CommandEntry(std::string_view n, Runs r, RecordCommandBody b)
        : name(n), runs(r), record_body(b) {}
};

struct CommandSet {
    std::span<const CommandEntry> entries;
    std::uint64_t lengths = 0;  // bit n set: some name has n bytes
};

constexpr std::uint64_t name_lengths(std::span<const CommandEntry> entries) {
    std::uint64_t mask = 0;
    for (const auto& e : entries) mask |= std::uint64_t{1} << e.name.size();
    return mask;
}

// Answers true when the name is one of the set's (the call is then answered
// through inv.reply, now or later); false leaves the call unanswered and runs
// nothing.
bool dispatch_in(const CommandSet& set, const AppHandle& app, shell::Invocation& inv);

// The program's table.
bool dispatch_command(const AppHandle& app, shell::Invocation& inv);
const CommandSet& own_commands();

}  // namespace kestrova::app
