#pragma once
// When the page can still answer for itself. The window hands its close
// request to the page only while the page can take it, and loads the page
// again when its web process ends under it. The rules are kept here, free
// of GTK, so they are tested without a window; window_bridge and
// page_crash apply them.
//
// Any thread; the types hold no lock (their owners live on the GTK thread).
#include <chrono>
#include <optional>

namespace kestrova::shell {

using PageClock = std::chrono::steady_clock;

// A close request the page has not even taken after this long, while no box
// of its own waits for the user, means the page is not answering. A page
// busy flushing its writes takes the request at once (its work is
// asynchronous) and keeps holding the close as long as it needs.
inline constexpr std::chrono::seconds kCloseUnanswered{5};

// A crash within this time of the one before asks the user before the page
// is loaded again, so a page that crashes on load cannot loop.
inline constexpr std::chrono::seconds kCrashRepeatWindow{60};

enum class CloseStep {
    Close,       // nobody can or will hold the window: it closes
    HandToPage,  // the page decides (and ends the run itself)
    Wait,        // the page has the request already and may still answer
    AskUser,     // the page has not answered: the user chooses
};

struct PageFacts {
    bool alive = true;           // its web process runs
    bool listens = false;        // it guards its close
    bool waits_on_user = false;  // a box of its own (confirm, print) is open: its script waits with it
    std::optional<PageClock::time_point> unanswered_since;  // a close request it has not taken yet
};

CloseStep close_step(const PageFacts& page, PageClock::time_point now);

// Counts the page's crashes: the first loads the page again, one within
// kCrashRepeatWindow of the previous asks the user first.
class CrashCount {
public:
    enum class Next { Reload, AskFirst };
    Next on_crash(PageClock::time_point now);

private:
    std::optional<PageClock::time_point> last_;
};

}  // namespace kestrova::shell
