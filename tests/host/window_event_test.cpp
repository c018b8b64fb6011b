// The close request handed to the page while it listens, events into the
// page, the window commands and the page's log lines.
#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "ext/log.h"
#include "shell/events.h"

namespace kestrova::testing {
namespace {

// Sends commands through a test host and checks what its window records: the closed flag, the
// delivered events and the theme. Registering a listener changes what later calls do, both for an
// emitted event and for a close request, so the order of steps within a test matters. The
// remaining tests check the script text that carries an event into the page, and how command
// arguments and log levels are read or refused.
TEST(CloseRequest, GoesToThePageWhileItListensAndClosesOtherwise) {
    TestHost host;
    EXPECT_TRUE(host.window.user_closes()) << "nobody listens: the window closes";

    // Clears the flag after the first close, so the checks below can't be satisfied or upset by
    // it.
    host.window.closed = false;
    auto id = host.call("event|listen", Json{{"event", "close-requested"}});
    ASSERT_TRUE(id.ok) << id.error;
    EXPECT_FALSE(host.window.user_closes()) << "the page decides";
    EXPECT_FALSE(host.window.closed);
    ASSERT_EQ(host.window.delivered.size(), 1u);
    EXPECT_EQ(host.window.delivered[0].first, "close-requested");
    // The event carries an empty object, not null, unlike an emit without a payload.
    EXPECT_EQ(host.window.delivered[0].second, Json::object());

    ASSERT_TRUE(host.call("window|close").ok) << "the page's own close is a request like the title bar's";
    EXPECT_FALSE(host.window.closed);
    // The count goes from one to two: the close command was handed to the listener as well.
    EXPECT_EQ(host.window.delivered.size(), 2u);

    // The listener is still registered here, so this shows that destroy does not consult it.
    ASSERT_TRUE(host.call("window|destroy").ok);
    EXPECT_TRUE(host.window.closed) << "destroy always ends the run";

    host.window.closed = false;
    // The id that listen returned is needed to take the listener off again.
    ASSERT_TRUE(host.call("event|unlisten", Json{{"event", "close-requested"}, {"eventId", id.value}}).ok);
    EXPECT_TRUE(host.window.user_closes());
}

// The page never sends unlisten here. If its listener outlived the reload, the close request would
// go to a page that no longer handles it.
TEST(CloseRequest, APageThatReloadsNoLongerHoldsTheWindowOpen) {
    TestHost host;
    ASSERT_TRUE(host.call("event|listen", Json{{"event", "close-requested"}}).ok);
    host.events.forget_all();  // what a new page load does
    EXPECT_TRUE(host.window.user_closes());
}

TEST(Events, AnEmittedEventReachesThePageOnlyWhileItListens) {
    TestHost host;
    // Emitting with no listener succeeds and delivers nothing.
    ASSERT_TRUE(host.call("event|emit", Json{{"event", "kestrova:x"}, {"payload", {{"a", 1}}}}).ok);
    EXPECT_TRUE(host.window.delivered.empty());
    ASSERT_TRUE(host.call("event|listen", Json{{"event", "kestrova:x"}}).ok);
    ASSERT_TRUE(host.call("event|emit", Json{{"event", "kestrova:x"}, {"payload", {{"a", 1}}}}).ok);
    ASSERT_TRUE(host.call("event|emit_to", Json{{"target", "main"}, {"event", "kestrova:x"}}).ok);
    ASSERT_TRUE(host.call("event|emit_to", Json{{"target", "other"}, {"event", "kestrova:x"}}).ok);
    // Four emits give two deliveries: the first came before listen and the last was aimed at
    // another window. The emit_to for main had no payload, so it arrives as null.
    ASSERT_EQ(host.window.delivered.size(), 2u);
    EXPECT_EQ(host.window.delivered[0].second, Json({{"a", 1}}));
    EXPECT_TRUE(host.window.delivered[1].second.is_null());

    // Refused are an empty name, a space, characters that could end a script string, and a letter
    // outside ASCII. The error repeats the name unchanged.
    for (const char* bad : {"", "a b", "x\");alert(1);//", "caf\u00e9"}) {
        auto got = host.call("event|listen", Json{{"event", bad}});
        EXPECT_EQ(got.error, std::string("invalid event name: ") + bad);
    }
}

// The quote is escaped, so the payload stays inside its string literal, and U+2028, a line
// separator, is written as an escape. "</script>" is left alone because it means nothing inside a
// JavaScript string. The && guard makes the script do nothing on a page without the handler.
TEST(Events, TheDeliveryScriptCannotBeBrokenOutOf) {
    const std::string script =
        shell::host_event_script("kestrova:x", Json{{"t", "\");alert(1);//\u2028</script>"}});
    EXPECT_EQ(script,
              "window.__kestrovaHostEvent && window.__kestrovaHostEvent(\"kestrova:x\", "
              "{\"t\":\"\\\");alert(1);//\\u2028</script>\"});");
}

TEST(Window, CommandsReachTheWindowAndCheckTheirValues) {
    TestHost host;
    ASSERT_TRUE(host.call("window|toggle_maximize").ok);
    // One toggle gives false, so the host's window starts out maximized.
    EXPECT_EQ(host.call("window|is_maximized").value, Json(false));
    ASSERT_TRUE(host.call("window|set_fullscreen", Json{{"value", true}}).ok);
    EXPECT_EQ(host.call("window|is_fullscreen").value, Json(true));
    EXPECT_EQ(host.call("window|set_fullscreen", Json::object()).error,
              "command window|set_fullscreen missing required key value");
    // An explicit null is a valid value that clears the theme, whereas a missing key, as in the
    // set_fullscreen call above, is an error.
    ASSERT_TRUE(host.call("window|set_theme", Json{{"value", nullptr}}).ok);
    EXPECT_FALSE(host.window.theme.has_value());
    EXPECT_EQ(host.call("window|set_theme", Json{{"value", "blue"}}).error,
              "invalid args `value` for command `window|set_theme`: unknown variant `blue`, expected `light` "
              "or `dark`");
    EXPECT_EQ(host.call("window|title").value, Json("Kestrova PDV"));
}

TEST(PageLog, LevelsAreReadByNameOrNumber) {
    struct Case {
        Json level;
        std::optional<shell::LogLevel> read;
    };
    // Numbers run from 1 for trace to 5 for error, so 0 is out of range. Names must match exactly:
    // neither "WARN" nor "warning" is read.
    const Case cases[] = {
        {"trace", shell::LogLevel::Trace}, {"debug", shell::LogLevel::Debug},
        {"info", shell::LogLevel::Info},   {"warn", shell::LogLevel::Warn},
        {"error", shell::LogLevel::Error}, {1, shell::LogLevel::Trace},
        {5, shell::LogLevel::Error},       {"WARN", std::nullopt},
        {"warning", std::nullopt},         {0, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ext::page_log_level(c.level), c.read) << c.level.dump();

    TestHost host;
    EXPECT_TRUE(host.call("log|log", Json{{"level", "debug"}, {"message", "[Teste] detalhe"}}).ok);
    EXPECT_EQ(host.call("log|log", Json{{"level", "loud"}, {"message", "x"}}).error,
              "invalid args `level` for command `log|log`: unknown variant string \"loud\", expected one of "
              "`trace`, "
              "`debug`, `info`, `warn`, `error`");
}

}  // namespace
}  // namespace kestrova::testing
