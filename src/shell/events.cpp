/*
 * Tracks which event names the page listens to and passes an event on only while its name has a
 * listener. listen hands out the id that unlisten needs, together with the same name, to remove
 * that one entry. The mutex guards the listeners, the id counter and the sink pointer.
 */
#include "shell/events.h"

namespace kestrova::shell {

std::string host_event_script(std::string_view event, const Json& payload) {
    // ASCII-only JSON: U+2028 and friends cannot end the statement early.
    const auto enc = [](const Json& j) { return j.dump(-1, ' ', true, Json::error_handler_t::replace); };
    // The && test makes the script do nothing in a document that has not defined the function.
    // Event "a" with payload 1 ends in ("a", 1);
    return "window.__kestrovaHostEvent && window.__kestrovaHostEvent(" + enc(Json(std::string(event))) +
           ", " + enc(payload) + ");";
}

bool valid_event_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '/' || c == ':' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::string invalid_event_name(std::string_view name) { return "invalid event name: " + std::string(name); }

void EventHub::set_sink(PageSink* sink) {
    std::lock_guard lock(mutex_);
    sink_ = sink;
}

Result<std::uint64_t> EventHub::listen(std::string_view event) {
    if (!valid_event_name(event)) return fail(invalid_event_name(event));
    std::lock_guard lock(mutex_);
    auto id = next_id_++;
    listeners_.emplace(std::string(event), id);
    return id;
}

void EventHub::unlisten(std::string_view event, std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto [from, to] = listeners_.equal_range(event);
    for (auto it = from; it != to; ++it) {
        if (it->second == id) {
            listeners_.erase(it);
            return;
        }
    }
}

bool EventHub::has_listener(std::string_view event) const {
    std::lock_guard lock(mutex_);
    return listeners_.find(event) != listeners_.end();
}

Result<Unit> EventHub::emit(std::string_view event, const Json& payload) {
    if (!valid_event_name(event)) return fail(invalid_event_name(event));
    PageSink* sink;
    {
        std::lock_guard lock(mutex_);
        // Nobody on the page waits for it.
        if (listeners_.find(event) == listeners_.end()) return Unit{};
        sink = sink_;
    }
    // Delivered after the lock is released, so a sink that calls back into the hub does not
    // deadlock; the sink must outlive a delivery under way.
    if (sink) sink->deliver(event, payload);
    return Unit{};
}

void EventHub::forget_all() {
    std::lock_guard lock(mutex_);
    // next_id_ runs on, so a late unlisten with an id from the old page cannot remove a new
    // listener.
    listeners_.clear();
}

}  // namespace kestrova::shell
