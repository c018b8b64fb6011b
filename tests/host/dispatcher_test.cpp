// The program's own commands: which names the dispatcher takes, that nothing
// runs for a name it does not take, the argument errors byte for byte, and
// that task commands leave the delivering thread at once.
#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bridge_harness.h"
#include "shell/args.h"

namespace kestrova::testing {
namespace {

using app::CommandEntry;
using app::CommandSet;
using app::Runs;

// Bodies may run on a runtime thread while the test reads this, hence the atomic. It is shared by
// the whole binary, so a test that counts runs sets it back to zero before its first send.
std::atomic<int> g_runs{0};
// Holds slow_body in its loop. The test that uses it clears it before sending and sets it again
// before its Dispatch is destroyed, because that destructor waits for the runtime.
std::atomic<bool> g_release{false};
// A plain variable, unlike its neighbours: a body writes it before returning its result, and the
// tests read it only once that call's answer is there.
std::thread::id g_body_thread;

// A stand-in body that reads its declared key as a real one would.
Result<Json> printer_body(const app::AppHandle&, const Json& args, std::string_view name) {
    // The key is read before the counter moves, so a call with a bad printerName returns its error
    // and leaves g_runs untouched. The argument test relies on that when it expects zero runs
    // after all its failures.
    auto printer = shell::args::string(args, name, "printerName");
    if (!printer) return fail(printer.error());
    ++g_runs;
    g_body_thread = std::this_thread::get_id();
    return Json(nullptr);
}

// Ends only when a test sets g_release, so the test decides when the call finishes instead of
// guessing with a delay.
Result<Json> slow_body(const app::AppHandle&, const Json&, std::string_view) {
    while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++g_runs;
    return Json("done");
}

// Reads no arguments, so any payload is accepted, and notes the thread it ran on. That one body
// serves both a Task and an AtOnce entry, so the entry alone accounts for the different thread.
Result<Json> counting_body(const app::AppHandle&, const Json&, std::string_view) {
    ++g_runs;
    g_body_thread = std::this_thread::get_id();
    return Json("ran");
}

// The name lengths are 13, 19, 19 and 23. Two names share 19, so a matching length can only rule
// names out; the name itself still has to be compared.
constexpr CommandEntry kTestCommands[] = {
    {"list_printers", Runs::Task, counting_body},
    {"set_default_printer", Runs::Task, printer_body},
    {"export_pdf_document", Runs::Task, slow_body},
    {"get_or_create_device_id", Runs::AtOnce, counting_body},
};
// The mask is computed from the same array it goes with: bit n is set when some name has n
// characters, here bits 13, 19 and 23. A new entry therefore needs no second edit.
constexpr CommandSet kTestSet{kTestCommands, app::name_lengths(kTestCommands)};

// The handle keeps a pointer to the runtime, so runtime is declared first: members are built in
// that order and destroyed in reverse.
struct Dispatch {
    shell::Runtime runtime;
    app::AppHandle handle{nullptr, {}, &runtime, {}};

    // Returns whether the table took the name, together with the place its answer will arrive. A
    // task body can still be running when this returns and inv is gone, so the capture is shared
    // and the caller waits on it.
    std::pair<bool, std::shared_ptr<Capture>> send(const std::string& name, Json args = Json::object()) {
        auto capture = std::make_shared<Capture>();
        shell::Invocation inv{name, std::move(args), "main", kOwnOrigin, capture};
        bool taken = app::dispatch_in(kTestSet, handle, inv);
        return {taken, capture};
    }
    // Runs before any member is destroyed, so a task still in progress finishes while the handle
    // and the runtime it uses exist.
    ~Dispatch() { runtime.wait_idle(); }
};

TEST(Dispatcher, NamesNotInTheTableAreNotTakenAndRunNothing) {
    // Most of these miss on length alone. The two that differ only in letter case have lengths 13
    // and 23, which pass the mask, so only the exact comparison of names can turn them away.
    const char* names[] = {
        "",                          // length 0
        "list_printer",              // 12
        "list_printersX",            // 14
        "list_printersXY",           // 15
        "set_default_printe",        // 18
        "export_pdf_document_",      // 20, no such name
        "LIST_PRINTERS",             // other letter case
        "Get_Or_Create_Device_Id",   // other letter case, same length
        "get_or_create_device_id ",  // trailing space
        " list_printers",            // leading space
        "list_printers\n",
        "desktop|check_update",  // a source prefix is not ours
    };
    Dispatch d;
    g_runs = 0;
    for (const char* name : names) {
        auto [taken, capture] = d.send(name);
        EXPECT_FALSE(taken) << '"' << name << '"';
        EXPECT_FALSE(capture->answered()) << '"' << name << '"';
    }
    // A body queued by mistake might not have run yet when send returns. Waiting first makes the
    // zero below mean that nothing was started.
    d.runtime.wait_idle();
    EXPECT_EQ(g_runs.load(), 0);
}

TEST(Dispatcher, OnlyTheLengthsOfTheTableNamesPassThePrefilter) {
    // The program's table today: the device identifier; the printer and
    // update commands join with their bodies.
    const auto& own = app::own_commands();
    // Goes up to 63, the highest shift defined for a 64-bit value. Comparing for equality catches
    // both kinds of drift: a bit with no name behind it, and a name whose bit is missing, which
    // would make its command unreachable.
    for (std::size_t len = 0; len < 64; ++len) {
        bool some_name = false;
        for (const auto& e : own.entries) some_name |= e.name.size() == len;
        EXPECT_EQ(static_cast<bool>(own.lengths >> len & 1), some_name) << len;
    }
    EXPECT_TRUE(kTestSet.lengths >> 13 & 1);
    EXPECT_TRUE(kTestSet.lengths >> 19 & 1);
    EXPECT_FALSE(kTestSet.lengths >> 14 & 1);
}

TEST(Dispatcher, TheArgumentErrorsReadByteForByte) {
    struct Case {
        Json args;
        std::string error;
    };
    // A key counts as missing only when it is absent: {"name": "EPSON"} gives the missing-key
    // text, while printerName set to null is present and gives a type error. Scalars are quoted
    // with their value; null, sequences and maps are named by kind alone.
    const Case cases[] = {
        {Json::object(), "command set_default_printer missing required key printerName"},
        {Json{{"name", "EPSON"}}, "command set_default_printer missing required key printerName"},
        {Json{{"printerName", 5}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: integer `5`, expected "
         "a string"},
        {Json{{"printerName", nullptr}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: null, expected a "
         "string"},
        {Json{{"printerName", true}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: boolean `true`, "
         "expected a "
         "string"},
        {Json{{"printerName", 1.5}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: floating point `1.5`, "
         "expected "
         "a string"},
        {Json{{"printerName", Json::array()}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: sequence, expected a "
         "string"},
        {Json{{"printerName", Json::object()}},
         "invalid args `printerName` for command `set_default_printer`: invalid type: map, expected a "
         "string"},
    };
    Dispatch d;
    g_runs = 0;
    for (const auto& c : cases) {
        auto [taken, capture] = d.send("set_default_printer", c.args);
        ASSERT_TRUE(taken);
        // The command is a Task, so even an argument error arrives through the capture after
        // dispatch has returned.
        auto got = capture->wait();
        EXPECT_FALSE(got.ok) << c.args.dump();
        EXPECT_EQ(got.error, c.error);
    }
    EXPECT_EQ(g_runs.load(), 0) << "no body runs when its arguments fail";

    auto [taken, capture] = d.send("set_default_printer", Json{{"printerName", "EPSON"}, {"extra", 1}});
    ASSERT_TRUE(taken);
    EXPECT_TRUE(capture->wait().ok) << "keys the command does not declare are ignored";
}

TEST(Dispatcher, ATaskCommandRunsOffTheDeliveringThreadAndAStalledOneHoldsUpNoOther) {
    Dispatch d;
    g_runs = 0;
    g_release = false;
    auto [slow_taken, slow] = d.send("export_pdf_document");
    ASSERT_TRUE(slow_taken);
    // Not a race: g_release is still false, so slow_body cannot have returned however fast the
    // machine is.
    EXPECT_FALSE(slow->answered()) << "the dispatcher returns before the body ends";

    auto [taken, quick] = d.send("list_printers");
    ASSERT_TRUE(taken);
    auto got = quick->wait();
    EXPECT_TRUE(got.ok);
    // slow_body does not record its thread, so the id read here is the one counting_body stored
    // for list_printers.
    EXPECT_NE(g_body_thread, std::this_thread::get_id());
    EXPECT_FALSE(slow->answered()) << "the quick call did not wait for the slow one";

    g_release = true;
    EXPECT_EQ(slow->wait().value, Json("done"));
}

TEST(Dispatcher, TheDeviceIdentifierIsAnsweredAtOnceOnTheDeliveringThread) {
    Dispatch d;
    g_runs = 0;
    auto [taken, capture] = d.send("get_or_create_device_id", Json{{"anything", Json::array({1, 2})}});
    ASSERT_TRUE(taken);
    // There is deliberately no wait before this check. A Task entry could fail it, since its
    // answer may come after send returns.
    ASSERT_TRUE(capture->answered()) << "answered before the dispatcher returned";
    EXPECT_EQ(g_body_thread, std::this_thread::get_id());
    EXPECT_EQ(capture->wait().value, Json("ran"));
}

TEST(Dispatcher, TheRouterAnswersANameNoOneTakesAsNotFound) {
    // These calls go through the whole host and not dispatch_in, so the error is the one the page
    // would get after every taker has declined the name.
    TestHost host;
    for (const char* name : {"no_such_command", "list_printer", "Get_Or_Create_Device_Id"}) {
        auto got = host.call(name);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, std::string("command ") + name + " not found");
    }
}

TEST(Dispatcher, AnUnknownNameOfAnySizeIsEchoedCutToEightyCharacters) {
    TestHost host;
    struct Case {
        std::string name;
        std::string shown;
    };
    const std::string eighty(80, 'a');
    const Case cases[] = {
        {eighty, eighty},
        {eighty + "b", eighty + "…"},
        {std::string(10'000'000, 'x'), std::string(80, 'x') + "…"},
        // characters, not bytes: a cut never splits one
        {std::string(79, 'a') + "çé", std::string(79, 'a') + "ç…"},
        // an escape counts as the one character it stands for
        {std::string(79, 'a') + "\x01zz", std::string(79, 'a') + "\\u0001…"},
    };
    for (const auto& c : cases) {
        auto got = host.call(c.name);
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.error, "command " + c.shown + " not found") << c.name.size();
    }
}

}  // namespace
}  // namespace kestrova::testing
