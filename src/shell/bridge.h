#pragma once
// The single routing point of every IPC call.
//
//   1. The call must come from the top frame of our own page (origin
//      kestrova://localhost) in a window the grant lists; anything else is
//      refused, the program's own commands included. A frame inside the page
//      is refused and logged once.
//   2. "<source>|<command>": the grant must list the key, then the command
//      table runs it; a granted key nothing here implements is answered
//      "not supported".
//   3. A name without "|": the program's own dispatcher; a name it does not
//      take is answered "not found".
//
// Runs on the thread that delivers the call (the GTK thread in the program)
// and never blocks it: a command start only queues work.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/capability.h"
#include "shell/ipc.h"
#include "shell/runtime.h"

namespace kestrova::shell {

struct Call {
    std::string cmd;
    Json args;
    std::shared_ptr<Responder> reply;
};

// Called on the delivering thread; must not block (queue the work instead).
using CommandStart = std::function<void(Call)>;

class CommandTable {
public:
    // Throws for a key added twice: the registration is part of the build.
    void add(std::string key, CommandStart start);
    const CommandStart* find(std::string_view key) const;
    std::size_t size() const { return starts_.size(); }

private:
    std::map<std::string, CommandStart, std::less<>> starts_;
};

// The program's own commands: true when the name was taken (and the call is
// answered through its responder), false otherwise.
using OwnCommands = std::function<bool(Invocation&)>;

class Bridge {
public:
    Bridge(const CapabilityTable& grant, std::string own_origin, const CommandTable& table, OwnCommands own);
    void handle(Invocation inv) const;

private:
    const CapabilityTable& grant_;
    std::string own_origin_;
    const CommandTable& table_;
    OwnCommands own_;
    mutable std::mutex refused_mutex_;
    mutable std::set<std::uint64_t> refused_frames_;  // logged once each
};

// Refusal texts, each naming the call as sent: control characters and bytes
// that are not UTF-8 are written as escapes (\u0000, \xff), so the text
// shows what arrived. A name longer than kShownNameChars characters shows
// that many, then "…".
inline constexpr std::size_t kShownNameChars = 80;
std::string printable_name(std::string_view cmd);
std::string not_allowed(std::string_view cmd);
std::string not_from_own_page(std::string_view cmd);
std::string not_from_this_frame(std::string_view cmd);
std::string not_found(std::string_view cmd);
std::string not_supported(std::string_view cmd);

// Answers with the value or the error text.
void answer(Responder& reply, Result<Json> result);

// The one catch around a command body on a worker (or a strand): body
// answers through reply itself, and an exception that escapes it is
// answered "<name> failed: <what>", so the page's promise never waits for
// an answer that will not come.
void guard_body(Responder& reply, std::string_view name, const std::function<void()>& body);

// The usual start: the body runs on a worker and its result is the answer.
CommandStart on_worker(Runtime& runtime, std::function<Result<Json>(const Call&)> body);

}  // namespace kestrova::shell
