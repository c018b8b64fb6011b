#pragma once
// Events between the host and the page. The host delivers an event by calling
// window.__kestrovaHostEvent(name, payload) in the page. The page tells the
// host which events it listens to; that matters for "close-requested": while
// anyone listens, closing the window is handed to the page instead.
//
// Listeners belong to the page that registered them: a reload or navigation
// forgets them all, or a page that never listens again could not be closed.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/ipc.h"

namespace kestrova::shell {

inline constexpr std::string_view kCloseRequested = "close-requested";

// Where events for the page go. Thread-safe; the program's sink queues the
// script onto the GTK thread.
class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void deliver(std::string_view event, const Json& payload) = 0;
};

// The script that hands one event to the page; names and payload are JSON
// encoded, so no text of the event can break out of the call.
std::string host_event_script(std::string_view event, const Json& payload);

// Event names are letters, digits, "-", "/", ":" and "_".
bool valid_event_name(std::string_view name);

class EventHub {
public:
    void set_sink(PageSink* sink);

    Result<std::uint64_t> listen(std::string_view event);
    void unlisten(std::string_view event, std::uint64_t id);
    bool has_listener(std::string_view event) const;
    // Sends to the page while it listens to the event.
    Result<Unit> emit(std::string_view event, const Json& payload);
    void forget_all();

private:
    mutable std::mutex mutex_;
    PageSink* sink_ = nullptr;
    std::uint64_t next_id_ = 1;
    std::multimap<std::string, std::uint64_t, std::less<>> listeners_;
};

std::string invalid_event_name(std::string_view name);

}  // namespace kestrova::shell
