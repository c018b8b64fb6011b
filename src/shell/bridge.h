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
//   3. The gate, when one is set: the session token sent beside the call
//      says whether the page is signed in, and the gate refuses what a
//      signed-out page may not call (or checks first that no account
//      exists yet). The verdict travels with the call (Call::signed_in) so
//      an extension can judge by the file a call touches.
//   4. A name without "|": the program's own dispatcher; a name it does not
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
    // Whether the call came with the live session's token. Without a gate
    // (tests of one extension) every call counts as signed in.
    bool signed_in = true;
};

// What the gate answers for a call.
struct GateVerdict {
    enum class Kind { Allow, Refuse, AllowIfNoAccount };
    Kind kind = Kind::Allow;
    std::string refusal{};  // for Refuse and, when an account exists, AllowIfNoAccount
};

// The sign-in gate the bridge asks before routing a call. signed_in and
// judge run on the delivering thread and must not block; when_no_account
// looks at the stored accounts off that thread and calls back on a worker.
class CallGate {
public:
    virtual ~CallGate() = default;
    virtual bool signed_in(std::string_view token) const = 0;
    virtual GateVerdict judge(std::string_view cmd, const Json& args, bool signed_in) const = 0;
    virtual void when_no_account(std::function<void(bool none)> then) const = 0;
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
    // Set once, before the page loads; outlives the bridge.
    void set_gate(const CallGate* gate) { gate_ = gate; }

private:
    const CallGate* gate_ = nullptr;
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
