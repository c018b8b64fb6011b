// The page's messages as they arrive over the wire, before and through the
// router: malformed envelopes and deep nesting are refused without harm,
// calls from frames inside the page are refused, and refusal texts show the
// command name as it was sent.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "bridge_harness.h"
#include "shell/ipc.h"
#include "shell/logging.h"

using namespace kestrova;
using namespace kestrova::testing;
namespace fs = std::filesystem;

namespace {

// Feeds raw message text and ready-made calls to a test host and compares the answer with the
// exact text expected. Text goes through parse_message first and reaches the router only if that
// accepts it; other tests skip the parser and hand the router an invocation directly. Every answer
// comes back through a Capture that the test waits on. Several tests also look at the disk, to
// show that a refused command had no effect. The depth counter and the reply builder are tested on
// their own.
const std::string kEnvelope = "invalid IPC message: expected {\"cmd\": <name>, \"args\": {...}}";

// Parses the text as the window does and, when it is a call, routes it.
Answer deliver(TestHost& host, const std::string& text) {
    // Shared with the invocation, so it can still be waited on after the invocation has been moved
    // away.
    auto capture = std::make_shared<Capture>();
    shell::Invocation inv;
    inv.origin = kOwnOrigin;
    inv.window_label = "main";
    inv.reply = capture;
    // When parsing fails nothing is routed, yet an answer is still awaited. The refusal therefore
    // comes from parse_message through inv.reply, which is why reply is set beforehand.
    if (shell::parse_message(text.data(), text.size(), inv)) host.bridge.handle(std::move(inv));
    return capture->wait();
}

// nested(2, '[', ']') gives "[[]]".
std::string nested(std::size_t levels, char open, char close) {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(Wire, malformed_or_deeply_nested_messages_are_refused_and_the_host_stays_up) {
    struct Case {
        std::string name;
        std::string text;
        std::string error;  // empty: the call goes through
    };
    // The message is levels + 2 deep: the outer object and the innermost {} add one each. With
    // levels = 1 it holds {"a":{}} under args, which is 3 deep. That is why the case at the limit
    // passes kMaxMessageDepth - 2.
    auto deep_args = [](std::size_t levels) {
        // {"a":{"a":...{}}} under args, any command name
        std::string open, close;
        for (std::size_t i = 0; i < levels; ++i) open += "{\"a\":", close += "}";
        return "{\"cmd\":\"app|name\",\"args\":" + open + "{}" + close + "}";
    };
    // 42 is valid JSON but not an object, and 9223372036854775808 is one more than a signed 64-bit
    // integer can hold. In the case with brackets inside a text, the escaped quote must not end
    // the string, or the 5000 braces after it would count as nesting.
    const Case cases[] = {
        {"not JSON", "{cmd", kEnvelope},
        {"empty text", "", kEnvelope},
        {"an array", "[\"app|name\"]", kEnvelope},
        {"a number", "42", kEnvelope},
        {"no cmd", "{\"args\":{}}", kEnvelope},
        {"cmd not text", "{\"cmd\":7}", kEnvelope},
        {"cmd null", "{\"cmd\":null}", kEnvelope},
        {"huge integer cmd", "{\"cmd\":9223372036854775808}", kEnvelope},
        {"trailing garbage", "{\"cmd\":\"app|name\"} x", kEnvelope},
        {"arrays 1k deep in args", "{\"cmd\":\"app|name\",\"args\":{\"a\":" + nested(1000, '[', ']') + "}}",
         kEnvelope},
        {"objects 50k deep in args", deep_args(50000), kEnvelope},
        {"arrays 1M deep, nothing closed", "{\"cmd\":\"x\",\"args\":" + std::string(1000000, '['), kEnvelope},
        {"brackets 1M deep at the top", nested(1000000, '[', ']'), kEnvelope},
        {"nesting at the limit passes", deep_args(shell::kMaxMessageDepth - 2), ""},
        {"brackets inside a text are not nesting",
         "{\"cmd\":\"app|name\",\"args\":{\"t\":\"" + std::string(5000, '[') + "\\\"" +
             std::string(5000, '{') + "\"}}",
         ""},
        {"args not an object is read as none", "{\"cmd\":\"app|name\",\"args\":[1,2]}", ""},
    };
    // One host takes the whole list in turn, so damage done by one message would show up in the
    // cases after it.
    TestHost host;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = deliver(host, c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(got.ok) << got.error;
        } else {
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, c.error);
        }
    }
    EXPECT_TRUE(deliver(host, "{\"cmd\":\"app|name\"}").ok) << "the host still answers";
}

// "[[],[[]]]" is 3 deep, by its second element. An escaped quote keeps the string open, so the
// brackets after it don't count, while an escaped backslash lets the next quote close it, so [[]]
// adds 2 to the outer object. A hundred opening brackets with limit 10 give 11: counting stops one
// past the limit. In "]]]][" the unmatched closers don't take the count below zero, so the result
// is 1.
TEST(Wire, depth_counting_skips_texts_and_stops_past_the_limit) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::size_t depth;
    };
    const Case cases[] = {
        {"{}", 10, 1},
        {"[[],[[]]]", 10, 3},
        {"{\"a\":\"[[[[\"}", 10, 1},
        {"{\"a\":\"\\\"[[[[\"}", 10, 1},
        {"{\"a\":\"\\\\\",\"b\":[[]]}", 10, 3},
        {std::string(100, '['), 10, 11},
        {"]]]][", 10, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::json_depth(c.text, c.limit), c.depth) << c.text;
}

TEST(Wire, refusal_texts_show_control_and_invalid_bytes_as_escapes_and_route_as_before) {
    using namespace std::string_literals;
    struct Case {
        std::string cmd;
        std::string error;
    };
    const Case cases[] = {
        {"no_such\0command"s, "command no_such\\u0000command not found"},
        {"app|name\0"s, "app|name\\u0000 not allowed"},
        {"fs|read\xff_dir", "fs|read\\xff_dir not allowed"},
        {"get_or_create_device_id\x1b", "command get_or_create_device_id\\u001b not found"},
        {"nome\xc2\x85x", "command nome\\u0085x not found"},
        {"\xc3(", "command \\xc3( not found"},
        {"\xed\xa0\x80", "command \\xed\\xa0\\x80 not found"},
        {"cobran\xc3\xa7"
         "a|r\xc3\xa9gua",
         "cobran\xc3\xa7"
         "a|r\xc3\xa9gua not allowed"},
    };
    TestHost host;
    for (const auto& c : cases) {
        auto got = host.call(c.cmd);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, c.error);
    }
    // The escape byte at the end of get_or_create_device_id must keep it from matching the real
    // command.
    EXPECT_FALSE(fs::exists(fs::path(host.folders.data) / "secure")) << "no variant reached the own command";
}

TEST(Wire, replies_laid_out_around_their_text_equal_the_tuple_glib_builds_and_carry_invalid_bytes_as_u_fffd) {
    using namespace std::string_literals;
    struct Case {
        bool ok;
        std::string text;
        std::string sent;  // what the page reads
    };
    // Invalid bytes and an embedded NUL each become EF BF BD, the UTF-8 form of U+FFFD. A GVariant
    // string can hold neither, so "corte\0aqui" must not be cut short at "corte".
    const Case cases[] = {
        {true, "", ""},
        {true, R"({"items":[{"id":"a"}],"rows":1})", R"({"items":[{"id":"a"}],"rows":1})"},
        {false, "database not loaded: x", "database not loaded: x"},
        {true, "\"Olá ☕\"", "\"Olá ☕\""},
        {true,
         "\"a\xff"
         "b\"",
         "\"a\xef\xbf\xbd"
         "b\""},
        {false, "corte\0aqui"s,
         "corte\xef\xbf\xbd"
         "aqui"},
        {true, std::string(1 << 20, 'x'), std::string(1 << 20, 'x')},
    };
    for (const auto& c : cases) {
        // ref_sink turns a floating reference into an owned one, matched by the unref at the end
        // of the loop.
        GVariant* got = g_variant_ref_sink(shell::reply_parameters(c.ok, c.text));
        GVariant* want = g_variant_ref_sink(g_variant_new("(bs)", c.ok, c.sent.c_str()));
        ASSERT_TRUE(g_variant_is_of_type(got, G_VARIANT_TYPE("(bs)")));
        // Normal form means the bytes are laid out exactly as GVariant's serialisation requires,
        // which matters for a value assembled by hand.
        EXPECT_TRUE(g_variant_is_normal_form(got));
        EXPECT_TRUE(g_variant_equal(got, want)) << c.sent.substr(0, 40);
        // g_variant_get writes a gboolean, which is wider than a C++ bool, so c.ok's type can't be
        // used here.
        gboolean ok = FALSE;
        const char* text = nullptr;
        // The & borrows the text from inside got instead of copying it, so it must be read before
        // got is released.
        g_variant_get(got, "(b&s)", &ok, &text);
        EXPECT_EQ(ok != FALSE, c.ok);
        EXPECT_EQ(std::string(text), c.sent);
        g_variant_unref(want);
        g_variant_unref(got);
    }
}

TEST(Wire, calls_from_a_frame_inside_the_page_are_refused_and_logged_once_per_frame) {
    TempDir logs;
    shell::init_logging({logs.path().string(), {"wire"}, 40000, shell::LogLevel::Info, false});
    TestHost host;
    auto from_frame = [&](const std::string& cmd, Json args, std::uint64_t frame) {
        auto capture = std::make_shared<Capture>();
        shell::Invocation inv;
        inv.cmd = cmd;
        inv.args = std::move(args);
        inv.origin = kOwnOrigin;  // a same-origin frame: its address alone says nothing
        inv.window_label = "main";
        inv.top_frame = false;
        inv.frame_id = frame;
        inv.reply = capture;
        host.bridge.handle(std::move(inv));
        return capture->wait();
    };
    const std::string file = host.folders.data + "/x.txt";
    // Three rounds of three commands give nine refusals. Frame 7 comes twice, so the repeat must
    // add no log line.
    for (std::uint64_t frame : {7u, 7u, 8u}) {
        for (const auto& [cmd, args] : std::initializer_list<std::pair<std::string, Json>>{
                 {"get_or_create_device_id", Json::object()},
                 {"fs|write_text_file", Json{{"path", file}, {"data", "x"}}},
                 {"sql|select",
                  Json{{"db", "sqlite:x.db"}, {"query", "SELECT 1"}, {"values", Json::array()}}},
             }) {
            auto got = from_frame(cmd, args, frame);
            EXPECT_FALSE(got.ok);
            EXPECT_EQ(got.error, "command " + cmd + " not allowed from this frame");
        }
    }
    // The three commands would have left a file, a secure folder and a database behind; none may
    // exist.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(fs::exists(fs::path(host.folders.data) / "secure"));
    EXPECT_FALSE(fs::exists(fs::path(host.folders.data) / "x.db"));

    const std::string log = read_text(logs.path() / "wire.log");
    std::size_t lines = 0;
    // Moving one past each match keeps find from returning the same one again.
    for (std::size_t at = 0; (at = log.find("refused calls from a frame", at)) != std::string::npos; ++at)
        ++lines;
    // Two lines for nine refusals: one for frame 7 and one for frame 8.
    EXPECT_EQ(lines, 2u) << log;
    EXPECT_TRUE(host.call("app|name").ok) << "the top frame still answers";
}

}  // namespace
