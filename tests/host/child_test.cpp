// The child-process runner: a missing program is a start failure with the
// system's text (not an exit 127), both output streams arrive whole even
// when the child fills them at once, standard input is empty, and a signal
// is told apart from an exit code.
#include "platform/child.h"

#include <gtest/gtest.h>

namespace kestrova::testing {
namespace {

using platform::run_child;

TEST(Child, a_missing_program_fails_to_start_with_os_error_2) {
    for (const char* program : {"kestrova-no-such-program", "/nonexistent/chromium"}) {
        auto r = run_child({program, "--headless"});
        ASSERT_FALSE(r) << program;
        EXPECT_EQ(r.error(), "No such file or directory (os error 2)") << program;
    }
}

TEST(Child, exit_codes_signals_and_both_outputs_are_reported_as_they_happened) {
    struct Case {
        const char* script;
        bool signaled;
        int code;
        std::string status;
        std::size_t out, err;
    } cases[] = {
        {"printf out; printf err >&2; exit 3", false, 3, "Some(3)", 3, 3},
        {"exit 0", false, 0, "Some(0)", 0, 0},
        // a megabyte on each stream at once: neither pipe may stall the other
        {"head -c 1048576 /dev/zero >&2 & head -c 1048576 /dev/zero; wait", false, 0, "Some(0)", 1048576,
         1048576},
        {"kill -9 $$", true, 9, "signal 9", 0, 0},
        // standard input is empty, so this ends at once
        {"cat", false, 0, "Some(0)", 0, 0},
    };
    for (const auto& c : cases) {
        auto r = run_child({"sh", "-c", c.script});
        ASSERT_TRUE(r) << c.script << ": " << r.error();
        EXPECT_EQ(r.value().signaled, c.signaled) << c.script;
        EXPECT_EQ(r.value().code, c.code) << c.script;
        EXPECT_EQ(platform::status_text(r.value()), c.status) << c.script;
        EXPECT_EQ(r.value().out.size(), c.out) << c.script;
        EXPECT_EQ(r.value().err.size(), c.err) << c.script;
    }
}

TEST(Child, arguments_reach_the_child_as_they_are_without_a_shell) {
    auto r = run_child({"printf", "%s|", "a b", "$HOME", "'; rm -rf x", ""});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value().out, "a b|$HOME|'; rm -rf x||");
}

}  // namespace
}  // namespace kestrova::testing
