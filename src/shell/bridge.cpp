/*
 * Takes each call from the page through a fixed row of checks and ends in a command start or a
 * refusal. `handle` tests the frame, then origin and window, then the grant, then the gate's
 * verdict, and only then looks for the command. Names with a '|' go to the command table, others
 * to the program's own commands. A start made by `on_worker` runs its body on the runtime and
 * replies through `guard_body` and `answer`. Refusal texts pass the command name through
 * `printable_name`, since it comes from the page.
 */
#include "shell/bridge.h"

#include <algorithm>
#include <stdexcept>

#include "shell/logging.h"

namespace kestrova::shell {

namespace {

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not one.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    std::size_t n;
    unsigned min;
    unsigned cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is not one; this also keeps the reads below in
    // range.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and surrogates. C0 80 decodes to 0, below
    // the minimum of 0x80 for two bytes, so it answers 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

std::string printable_name(std::string_view cmd) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(std::min(cmd.size(), 4 * kShownNameChars + 3));
    std::size_t shown = 0;
    // `shown` counts characters or escapes, not bytes, and also advances on `continue`; `i` is
    // moved in the body by the bytes consumed.
    for (std::size_t i = 0; i < cmd.size(); ++shown) {
        // A page can send a name of any size; its refusal is read by a person.
        if (shown == kShownNameChars) {
            out += "…";
            break;
        }
        const auto c = static_cast<unsigned char>(cmd[i]);
        const std::size_t n = utf8_length(cmd, i);
        if (n == 0) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
            // Only the one bad byte is consumed, so a valid character right after it is still
            // shown as itself.
            ++i;
            continue;
        }
        // C0 controls, DEL and the C1 controls (U+0080..U+009F: C2 80..C2 9F).
        unsigned code = c;
        if (n == 2 && c == 0xC2) code = static_cast<unsigned char>(cmd[i + 1]);
        const bool control = (n == 1 && (c < 0x20 || c == 0x7F)) || (n == 2 && c == 0xC2 && code < 0xA0);
        if (control) {
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 0xF];
        } else {
            out.append(cmd.substr(i, n));
        }
        i += n;
    }
    return out;
}

std::string not_allowed(std::string_view cmd) { return printable_name(cmd) + " not allowed"; }

std::string not_from_own_page(std::string_view cmd) {
    return "command " + printable_name(cmd) +
           " not allowed: calls are accepted only from the application's own page";
}

std::string not_from_this_frame(std::string_view cmd) {
    return "command " + printable_name(cmd) + " not allowed from this frame";
}

std::string not_found(std::string_view cmd) { return "command " + printable_name(cmd) + " not found"; }

std::string not_supported(std::string_view cmd) {
    return "command " + printable_name(cmd) + " is not supported on this system";
}

void CommandTable::add(std::string key, CommandStart start) {
    // The key is copied into the table, not moved, because the message of the throw still needs
    // it.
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
    // The frame is judged before anything else, and logged once per frame id while every call is
    // still refused. The lock covers only the set, not the logging or the reply.
    if (!inv.top_frame) {
        bool first;
        {
            std::lock_guard lock(refused_mutex_);
            // A page that makes frame after frame must not grow this forever;
            // starting over only logs a frame again.
            if (refused_frames_.size() >= 4096) refused_frames_.clear();
            first = refused_frames_.insert(inv.frame_id).second;
        }
        if (first)
            log(LogLevel::Warn, "kestrova_pdv_lib::ipc",
                "refused calls from a frame inside the page (" + printable_name(inv.origin) + "), first " +
                    printable_name(inv.cmd));
        inv.reply->reject(not_from_this_frame(inv.cmd));
        return;
    }
    // Without `local_only` the origin is not compared, but the window label must be granted either
    // way.
    const bool own_page =
        (!grant_.local_only || inv.origin == own_origin_) && grant_.window_allowed(inv.window_label);
    if (!own_page) {
        log(LogLevel::Warn, "kestrova_pdv_lib::ipc",
            "refused " + printable_name(inv.cmd) + " from " + printable_name(inv.origin) + " in window " +
                inv.window_label);
        inv.reply->reject(not_from_own_page(inv.cmd));
        return;
    }
    // The grant is consulted only for names with a '|'; the program's own commands skip it but
    // still meet the gate.
    const bool own_command = inv.cmd.find('|') == std::string::npos;
    if (!own_command && !grant_.grants(inv.cmd)) {
        inv.reply->reject(not_allowed(inv.cmd));
        return;
    }
    // With no gate set, every call counts as signed in. The session must be read here, before it
    // is cleared.
    const bool signed_in = !gate_ || gate_->signed_in(inv.session);
    // The token has done its work; nothing after this point may see it.
    inv.session.clear();
    GateVerdict verdict;
    if (gate_) verdict = gate_->judge(inv.cmd, inv.args, signed_in);
    if (verdict.kind == GateVerdict::Kind::Refuse) {
        inv.reply->reject(std::move(verdict.refusal));
        return;
    }
    if (own_command) {
        // An own command has no deferred start, so a verdict that depends on there being no
        // account is taken as a refusal.
        if (verdict.kind == GateVerdict::Kind::AllowIfNoAccount) {
            inv.reply->reject(std::move(verdict.refusal));
            return;
        }
        // `own_` answers false for a name it does not know, and must then leave the reply and the
        // name in place for this refusal.
        if (!own_(inv)) inv.reply->reject(not_found(inv.cmd));
        return;
    }
    const CommandStart* start = table_.find(inv.cmd);
    if (!start) {
        inv.reply->reject(not_supported(inv.cmd));
        return;
    }
    // Empties `inv`, so its name, arguments and reply can be used only through `call` from here
    // on.
    Call call{std::move(inv.cmd), std::move(inv.args), std::move(inv.reply), signed_in};
    if (verdict.kind != GateVerdict::Kind::AllowIfNoAccount) {
        (*start)(std::move(call));
        return;
    }
    // Only file calls take this path, and their bodies run on workers in
    // no order of their own, so starting one from a worker changes nothing.
    gate_->when_no_account(
        [start, call = std::move(call), refusal = std::move(verdict.refusal)](bool none) mutable {
            if (none)
                (*start)(std::move(call));
            else
                call.reply->reject(refusal);
        });
}

void answer(Responder& reply, Result<Json> result) {
    if (result)
        reply.resolve(std::move(result).value());
    else
        reply.reject(result.error());
}

// Turns a std::exception from the body into a rejection, so the page is not left without an
// answer. Anything else thrown passes through.
void guard_body(Responder& reply, std::string_view name, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        reply.reject(std::string(name) + " failed: " + e.what());
    }
}

CommandStart on_worker(Runtime& runtime, std::function<Result<Json>(const Call&)> body) {
    // The runtime is held by reference and must outlive the returned start. `body` is copied into
    // each job because one start serves many calls, while the call is moved in, keeping its reply
    // alive until the job is done.
    return [&runtime, body = std::move(body)](Call call) {
        runtime.spawn([body, call = std::move(call)] {
            guard_body(*call.reply, call.cmd, [&] { answer(*call.reply, body(call)); });
        });
    };
}

}  // namespace kestrova::shell
