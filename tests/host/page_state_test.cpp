// When the window hands its close request to the page, waits for it, asks
// the user, or closes; and when a crashed page is loaded again at once.
#include "shell/page_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::shell {
namespace {

using std::chrono::seconds;

TEST(CloseStep, only_a_live_page_that_guards_its_close_holds_the_window_and_only_while_it_answers) {
    const PageClock::time_point now{seconds(1000)};
    struct Case {
        const char* name;
        PageFacts page;
        CloseStep step;
    };
    const Case cases[] = {
        // The page decides while it can.
        {"a live page that guards its close gets the request",
         {true, true, false, {}},
         CloseStep::HandToPage},
        {"a page not guarding its close (a reload before its guard) lets it close",
         {true, false, false, {}},
         CloseStep::Close},
        // A dead page cannot answer, whatever it was asked before it died.
        {"a dead page's guard does not hold the window", {false, true, false, {}}, CloseStep::Close},
        {"a dead page that was asked lets it close",
         {false, true, false, now - seconds(1)},
         CloseStep::Close},
        // A page that has the request but not yet taken it.
        {"a request moments old is waited for", {true, true, false, now - seconds(1)}, CloseStep::Wait},
        {"a request just under the limit is still waited for",
         {true, true, false, now - (kCloseUnanswered - seconds(1))},
         CloseStep::Wait},
        {"a request untaken for the limit asks the user",
         {true, true, false, now - kCloseUnanswered},
         CloseStep::AskUser},
        {"a page held by its own confirm box is waiting, not hung",
         {true, true, true, now - seconds(600)},
         CloseStep::Wait},
    };
    for (const auto& c : cases) EXPECT_EQ(close_step(c.page, now), c.step) << c.name;
}

TEST(CrashCount, a_crash_within_a_minute_of_the_last_asks_first_and_a_later_one_reloads_again) {
    struct Step {
        int at_seconds;
        CrashCount::Next next;
    };
    const std::vector<Step> steps = {
        {0, CrashCount::Next::Reload},     // the first crash loads the page again
        {30, CrashCount::Next::AskFirst},  // again within a minute: ask, do not loop
        {50, CrashCount::Next::AskFirst},  // and again, counted from the last one
        {111, CrashCount::Next::Reload},   // a minute and more after the last: reload
        {171, CrashCount::Next::Reload},   // exactly a minute later is no longer within it
        {172, CrashCount::Next::AskFirst},
    };
    CrashCount count;
    for (const auto& s : steps)
        EXPECT_EQ(count.on_crash(PageClock::time_point{seconds(s.at_seconds)}), s.next)
            << "at " << s.at_seconds;
}

}  // namespace
}  // namespace kestrova::shell
