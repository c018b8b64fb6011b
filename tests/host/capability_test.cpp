// The grant of window "main": what each source may call, that nothing is
// granted to another page or window (the program's own commands included),
// and the shell's address rule.
#include <gtest/gtest.h>

#include "bridge_harness.h"
#include "ext/shell.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// Matches the grant's exact refusal, for example "fs|chmod not allowed". A granted command that
// fails for another reason, such as bad arguments, is not counted as refused.
bool refused_by_grant(const Answer& a, const std::string& cmd) {
    return !a.ok && a.error == cmd + " not allowed";
}

// Checks each name twice: in the parsed table and through the bridge, so the two cannot drift
// apart.
TEST(Capability, EachSourceIsGrantedExactlyItsOperations) {
    struct Case {
        const char* cmd;
        bool granted;
    };
    const Case cases[] = {
        {"dialog|message", true},
        {"dialog|confirm", true},
        {"dialog|open", true},
        {"dialog|save", true},
        {"dialog|ask", false},
        {"shell|open", true},
        {"shell|execute", false},
        {"shell|spawn", false},
        {"shell|kill", false},
        {"shell|stdin_write", false},
        {"window|close", true},
        {"window|destroy", true},
        {"window|set_fullscreen", true},
        {"window|set_theme", true},
        {"window|toggle_maximize", true},
        {"window|is_maximized", true},
        {"window|inner_size", true},
        {"window|title", true},
        {"window|set_position", false},
        {"window|set_size", false},
        {"window|minimize", false},
        {"window|maximize", false},
        {"window|set_title", false},
        {"window|show", false},
        {"window|hide", false},
        {"window|create", false},
        {"window|unminimize", false},
        {"fs|read_dir", true},
        {"fs|write_file", true},
        {"fs|watch", true},
        {"fs|chmod", false},
        {"fs|symlink", false},
        {"sql|load", true},
        {"sql|migrate", true},
        {"sql|load_records", true},
        {"log|log", true},
        {"path|join", true},
        {"event|emit_to", true},
        {"app|name", true},
        {"app|set_theme", false},
        {"updater|check", true},
        {"webview|print", false},
        {"http|fetch", false},
        {"process|exit", false},
        {"clipboard|write_text", false},
        {"notification|notify", false},
        {"backup|restore_records", true},
        {"backup|rescue_copy", true},
        {"backup|put_back", true},
        {"backup|export", true},
        {"backup|pick", true},
        {"backup|open", true},
        {"backup|restore_held", true},
        {"backup|put_attachment", true},
        {"backup|drop", true},
        {"sql|index_open", true},
        {"sql|index_step", true},
        {"sql|window", true},
        {"sql|window_sums", true},
        {"sql|window_get", true},
    };
    TestHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cmd);
        EXPECT_EQ(host.grant.grants(c.cmd), c.granted);
        // The argument is only a filler. Granted commands may fail on it, and that is fine, since
        // only the refusal text is compared. Dialogs return at once because no answers are queued
        // and no hold is set.
        auto got = host.call(c.cmd, Json{{"path", "x"}});
        EXPECT_EQ(refused_by_grant(got, c.cmd), !c.granted) << got.error;
    }
    // The cases above name only part of the grant. The total catches an entry added or removed
    // elsewhere, so a deliberate change to the grant must update this number.
    EXPECT_EQ(host.grant.commands.size(), 150u);
}

// These names pass the grant but have no handler, so the error must be the "not supported" text
// and not the refusal. For "tray|new" it reads "command tray|new is not supported on this system".
TEST(Capability, AGrantedOperationNothingImplementsSaysSoAfterTheCheck) {
    TestHost host;
    for (const char* cmd : {"tray|new", "menu|popup", "updater|check", "image|from_path", "sql|migrate"}) {
        auto got = host.call(cmd);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, std::string("command ") + cmd + " is not supported on this system");
    }
}

TEST(Capability, EveryImplementedCommandIsGranted) {
    TestHost host;
    // A command registered but not granted could never be called: a sign
    // of a name that differs between the table and the code.
    shell::CommandTable table;
    ext::register_extensions(table, host.services);
    std::size_t implemented = 0;
    // Adds 1 for each granted name that has a handler. If one handler were registered under a name
    // missing from the grant, the sum would be one less than table.size() and the test would fail.
    for (const auto& key : host.grant.commands) implemented += table.find(key) != nullptr;
    EXPECT_EQ(implemented, table.size());
}

TEST(Capability, CallsFromAnotherPageOrWindowAreRefusedOwnCommandsIncluded) {
    struct Case {
        const char* origin;
        const char* window;
    };
    const Case cases[] = {
        {"https://evil.example", "main"},
        {"http://localhost", "main"},
        {"kestrova://other", "main"},
        {"kestrova://localhost.evil", "main"},
        {"", "main"},
        {"kestrova://localhost", "other"},
        {"kestrova://localhost", ""},
    };
    TestHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.origin) + " in " + c.window);
        // Covers two extension commands, an own command and a name that does not exist. All must
        // get the same text, which shows that the caller is checked before the command is looked
        // up.
        for (const char* cmd : {"fs|read_dir", "app|name", "get_or_create_device_id", "no_such_command"}) {
            auto got = host.call(cmd, Json{{"path", host.folders.data}}, c.origin, c.window);
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, std::string("command ") + cmd +
                                     " not allowed: calls are accepted only from the application's own page");
        }
    }
    // Must come before the accepted calls below, since the own command runs for real there and
    // could create this folder.
    EXPECT_FALSE(fs::exists(fs::path(host.folders.data) / "secure")) << "the refused own command ran nothing";
    // The same commands succeed from the own page, so the refusals above came from the origin or
    // window and not from the commands themselves.
    EXPECT_TRUE(host.call("app|name").ok);
    EXPECT_TRUE(host.call("get_or_create_device_id").ok);
}

TEST(ShellOpen, TheAddressRuleTakesTwoCharactersAfterTheScheme) {
    struct Case {
        const char* address;
        bool allowed;
    };
    const Case cases[] = {
        {"https://a", false},
        {"https://ab", true},
        {"http://ab", true},
        {"https://", false},
        {"https://_x", true},
        {"https://.evil", false},
        {"https://-x", false},
        {"HTTPS://ab", false},
        {"https://a\nb", false},
        {"https://\u00f3tica.com.br", true},
        {"tel:1", false},
        {"tel:12", true},
        {"tel:+5511", false},
        {"mailto:a", false},
        {"mailto:loja@x.com", true},
        {"mailto:", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://ab", false},
        {"https:ab", false},
        {"", false},
        {"/usr/bin/xterm", false},
        {"whatsapp://send", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ext::allowed_address(c.address), c.allowed) << c.address;
}

// The path is resolved first and its parent compared afterwards, so what counts is where a link
// leads, not where it lies.
TEST(ShellOpen, OnlyAFileDirectlyInThePreviewFolderOpensAfterItsLinksAreResolved) {
    TestHost host;
    const fs::path preview = fs::path(host.folders.data) / "temp" / "usados-preview";
    write_text(preview / "1-foto.jpg", "jpg");
    // Also makes the sub folder exist, which the case going through "sub/.." needs in order to
    // resolve.
    write_text(preview / "sub" / "x.sh", "x");
    write_text(fs::path(host.outside()) / "tool.sh", "x");
    // Lies in the preview folder under a harmless name but leads outside, so a check of the
    // unresolved path would accept it.
    fs::create_symlink(fs::path(host.outside()) / "tool.sh", preview / "2-foto.jpg");
    fs::create_symlink(preview / "1-foto.jpg", fs::path(host.folders.data) / "alias.jpg");

    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {(preview / "1-foto.jpg").string(), true},
        {(preview / "sub" / ".." / "1-foto.jpg").string(), true},
        {(fs::path(host.folders.data) / "alias.jpg").string(), true},  // a link into the folder
        {(preview / "2-foto.jpg").string(), false},                    // a link out of it
        {(preview / "sub" / "x.sh").string(), false},
        {preview.string(), false},
        {(preview / "none.jpg").string(), false},
        {"file://" + (preview / "1-foto.jpg").string(), false},
        {"temp/usados-preview/1-foto.jpg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // One host serves all cases, so the record is emptied to keep an earlier opening from
        // being counted again.
        host.opened.clear();
        auto got = host.call("shell|open", Json{{"path", c.path}});
        EXPECT_EQ(got.ok, c.opens) << got.error;
        if (c.opens) {
            ASSERT_EQ(host.opened.size(), 1u);
            // The strings can be compared directly because TempDir resolved its root; for
            // alias.jpg the opener must receive 1-foto.jpg.
            EXPECT_EQ(host.opened[0], (preview / "1-foto.jpg").string()) << "the resolved file is what opens";
        } else {
            // The error quotes the path as the caller sent it, not the resolved one.
            EXPECT_EQ(got.error, "address not allowed: " + c.path);
            EXPECT_TRUE(host.opened.empty());
        }
    }
}

}  // namespace
}  // namespace kestrova::testing
