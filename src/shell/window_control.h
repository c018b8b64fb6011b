#pragma once
// What the window bridge may do to the page's window. The program's
// implementation (window_bridge.h) works on GTK; tests use their own.
// Every method may be called from any thread.
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/ipc.h"

namespace kestrova::shell {

class WindowControl {
public:
    virtual ~WindowControl() = default;
    // As the title-bar button: the page gets "close-requested" when it
    // listens, otherwise the window closes.
    virtual void request_close() = 0;
    // Closes whatever listens: ends the run.
    virtual void destroy() = 0;
    virtual void set_fullscreen(bool on) = 0;
    // "dark", "light", or nothing for the system's choice.
    virtual void set_theme(std::optional<std::string> theme) = 0;
    virtual void toggle_maximize() = 0;
    // A read-only question by its command name ("is_maximized", "title",
    // "inner_size", ...); args carry the point of "monitor_from_point".
    virtual Result<Json> query(std::string_view what, const Json& args) = 0;
};

}  // namespace kestrova::shell
