#include "shell/page_state.h"

namespace kestrova::shell {

CloseStep close_step(const PageFacts& page, PageClock::time_point now) {
    // A dead page, or one that does not guard its close (a reload that has
    // not installed its guard yet), cannot hold the window.
    if (!page.alive || !page.listens) return CloseStep::Close;
    if (!page.unanswered_since) return CloseStep::HandToPage;
    // A confirm or a print dialog holds the page's script until the user
    // answers it: that page is waiting, not hung.
    if (page.waits_on_user) return CloseStep::Wait;
    return now - *page.unanswered_since >= kCloseUnanswered ? CloseStep::AskUser : CloseStep::Wait;
}

CrashCount::Next CrashCount::on_crash(PageClock::time_point now) {
    const bool repeated = last_ && now - *last_ < kCrashRepeatWindow;
    last_ = now;
    return repeated ? Next::AskFirst : Next::Reload;
}

}  // namespace kestrova::shell
