#include "shell/bridge.h"

#include <stdexcept>

#include "shell/logging.h"

namespace kestrova::shell {

std::string not_allowed(std::string_view cmd) { return std::string(cmd) + " not allowed"; }

std::string not_from_own_page(std::string_view cmd) {
    return "command " + std::string(cmd) +
           " not allowed: calls are accepted only from the application's own page";
}

std::string not_found(std::string_view cmd) { return "command " + std::string(cmd) + " not found"; }

std::string not_supported(std::string_view cmd) {
    return "command " + std::string(cmd) + " is not supported on this system";
}

void CommandTable::add(std::string key, CommandStart start) {
    if (!starts_.emplace(key, std::move(start)).second)
        throw std::logic_error("bridge command added twice: " + key);
}

const CommandStart* CommandTable::find(std::string_view key) const {
    auto it = starts_.find(key);
    return it == starts_.end() ? nullptr : &it->second;
}

Bridge::Bridge(const CapabilityTable& grant, std::string own_origin, const CommandTable& table,
               OwnCommands own)
    : grant_(grant), own_origin_(std::move(own_origin)), table_(table), own_(std::move(own)) {}

void Bridge::handle(Invocation inv) const {
    const bool own_page =
        (!grant_.local_only || inv.origin == own_origin_) && grant_.window_allowed(inv.window_label);
    if (!own_page) {
        log(LogLevel::Warn, "kestrova_pdv_lib::ipc",
            "refused " + inv.cmd + " from " + inv.origin + " in window " + inv.window_label);
        inv.reply->reject(not_from_own_page(inv.cmd));
        return;
    }
    if (inv.cmd.find('|') == std::string::npos) {
        if (!own_(inv)) inv.reply->reject(not_found(inv.cmd));
        return;
    }
    if (!grant_.grants(inv.cmd)) {
        inv.reply->reject(not_allowed(inv.cmd));
        return;
    }
    const CommandStart* start = table_.find(inv.cmd);
    if (!start) {
        inv.reply->reject(not_supported(inv.cmd));
        return;
    }
    (*start)(Call{std::move(inv.cmd), std::move(inv.args), std::move(inv.reply)});
}

void answer(Responder& reply, Result<Json> result) {
    if (result)
        reply.resolve(std::move(result).value());
    else
        reply.reject(result.error());
}

CommandStart on_worker(Runtime& runtime, std::function<Result<Json>(const Call&)> body) {
    return [&runtime, body = std::move(body)](Call call) {
        runtime.spawn([body, call = std::move(call)] {
            try {
                answer(*call.reply, body(call));
            } catch (const std::exception& e) {
                call.reply->reject(call.cmd + " failed: " + e.what());
            }
        });
    };
}

}  // namespace kestrova::shell
