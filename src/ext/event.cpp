/*
 * Connects the page to the host's event list through four commands run by the worker runtime.
 * Listening answers an id, which the page must give back together with the event name to stop
 * listening. Both ways of sending end in the same emit; the targeted one first checks whether the
 * main window is meant.
 */
#include "ext/event.h"

#include "shell/args.h"

namespace kestrova::ext {
namespace {

using shell::Call;
using shell::Json;
namespace args = shell::args;

// A missing payload is sent as null, so listeners cannot tell it from an explicit null.
Json payload_of(const Call& call) {
    auto it = call.args.find("payload");
    return it == call.args.end() ? Json(nullptr) : *it;
}

// A target is the label of a window, or {kind, label}; ours is "main".
bool targets_main(const Json& target) {
    if (target.is_string()) return target.get<std::string>() == "main";
    if (target.is_object()) {
        // Only the label decides; the kind is not looked at, and a label that is missing or not a
        // string counts as no match.
        auto label = target.find("label");
        return label != target.end() && label->is_string() && label->get<std::string>() == "main";
    }
    return false;
}

}  // namespace

void register_event(shell::CommandTable& table, HostServices& s) {
    HostServices* sp = &s;
    auto add = [&](const char* key, std::function<Result<Json>(const Call&)> body) {
        table.add(key, shell::on_worker(s.runtime, std::move(body)));
    };

    add("event|listen", [sp](const Call& call) -> Result<Json> {
        auto event = args::string(call.args, call.cmd, "event");
        if (!event) return fail(event.error());
        auto id = sp->events.listen(event.value());
        if (!id) return fail(id.error());
        return Json(id.value());
    });
    add("event|unlisten", [sp](const Call& call) -> Result<Json> {
        auto event = args::string(call.args, call.cmd, "event");
        if (!event) return fail(event.error());
        auto id = args::unsigned_integer(call.args, call.cmd, "eventId");
        if (!id) return fail(id.error());
        sp->events.unlisten(event.value(), id.value());
        return Json(nullptr);
    });
    add("event|emit", [sp](const Call& call) -> Result<Json> {
        auto event = args::string(call.args, call.cmd, "event");
        if (!event) return fail(event.error());
        auto sent = sp->events.emit(event.value(), payload_of(call));
        if (!sent) return fail(sent.error());
        return Json(nullptr);
    });
    add("event|emit_to", [sp](const Call& call) -> Result<Json> {
        auto target = args::value(call.args, call.cmd, "target");
        if (!target) return fail(target.error());
        auto event = args::string(call.args, call.cmd, "event");
        if (!event) return fail(event.error());
        // Checked here because an event for another window returns before emit is called; without
        // this a bad name would be answered as a success.
        if (!shell::valid_event_name(event.value())) return fail(shell::invalid_event_name(event.value()));
        // No other window exists: an event for one has nobody to reach.
        if (!targets_main(target.value())) return Json(nullptr);
        auto sent = sp->events.emit(event.value(), payload_of(call));
        if (!sent) return fail(sent.error());
        return Json(nullptr);
    });
}

}  // namespace kestrova::ext
