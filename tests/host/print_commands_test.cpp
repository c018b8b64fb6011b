// The printer and raw-print commands over a fake printer layer: the order
// of the printer list, the default-printer fallbacks, the argument record
// and its base64 payload byte for byte, and what a failed copy leaves.
#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "bridge_harness.h"
#include "fake_printing.h"
#include "platform/text.h"
#include "print/escpos_raw.h"
#include "print/printers.h"
#include "print/records.h"

namespace kestrova::testing {
namespace {

using print::PrinterInfo;

// The star marks the default, so one vector comparison checks both the order and the flag: {"c",
// true} becomes "c*".
std::vector<std::string> names(const std::vector<PrinterInfo>& printers) {
    std::vector<std::string> out;
    for (const auto& p : printers) out.push_back(p.name + (p.is_default ? "*" : ""));
    return out;
}

TEST(SortPrinters, defaults_come_first_then_names_in_utf8_byte_order_keeping_equal_records_in_order) {
    // Among the rest, bytes decide: "A" (0x41) and "HP" (0x48) sort before "b" (0x62), so there is
    // no case folding, and "HP" precedes "HP LaserJet" because a prefix is the smaller string.
    std::vector<PrinterInfo> printers{
        {"b", false}, {"A", false}, {"c", true}, {"HP LaserJet", false}, {"HP", false}};
    print::sort_printers(printers);
    EXPECT_EQ(names(printers), (std::vector<std::string>{"c*", "A", "HP", "HP LaserJet", "b"}));

    // Two defaults are ordered by name between themselves. "Épson" ends up last because É starts
    // with byte 0xC3 in UTF-8, above "z" at 0x7A; a locale-aware comparison would put it near E
    // and break the expected order.
    std::vector<PrinterInfo> more{{"Épson", false}, {"z", false}, {"Y", true}, {"B", true}, {"z", false}};
    print::sort_printers(more);
    EXPECT_EQ(names(more), (std::vector<std::string>{"B*", "Y*", "z", "z", "Épson"}));
}

TEST(ListPrinters, names_are_trimmed_blank_ones_skipped_and_records_keep_name_then_is_default) {
    FakePrinting cups;
    // The empty name carries the default flag and is skipped all the same, so a flag does not
    // rescue a nameless record. The tab and line feed around EPSON show that trimming covers more
    // than spaces.
    cups.dests = {{"  Zebra  ", false}, {"   ", false}, {"", true}, {"\tEPSON TM-T20\n", true}};
    auto listed = print::list_printers(cups);
    ASSERT_TRUE(listed) << listed.error();
    // The dumped text is compared, which fixes the key order within each record as well as the
    // values.
    EXPECT_EQ(listed.value().dump(),
              R"([{"name":"EPSON TM-T20","is_default":true},{"name":"Zebra","is_default":false}])");

    // No destinations is a success with an empty array, the counterpart of the failure tested
    // next.
    cups.dests.clear();
    EXPECT_EQ(print::list_printers(cups).value().dump(), "[]");
}

// The two results must stay distinct for the caller: "[]" means there are no printers, while a
// failed query passes the printer layer's text through unchanged.
TEST(ListPrinters, a_cups_failure_is_an_error_never_an_empty_list) {
    FakePrinting cups;
    cups.fail_destinations = "cupsGetDests2 failed: No such file or directory";
    auto listed = print::list_printers(cups);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "cupsGetDests2 failed: No such file or directory");
}

TEST(DefaultPrinter, the_name_is_trimmed_and_a_blank_or_missing_default_answers_null) {
    // A missing default and one made of blanks both succeed with JSON null, so a caller has one
    // "no default" value to test for.
    struct Case {
        std::optional<std::string> cups;
        std::string json;
    } cases[] = {{" EPSON \r\n", "\"EPSON\""}, {std::nullopt, "null"}, {"  ", "null"}};
    for (const auto& c : cases) {
        FakePrinting cups;
        cups.default_name = c.cups;
        auto answer = print::get_default_printer(cups);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer.value().dump(), c.json);
    }
    // A failed query is an error and does not turn into the null that stands for "no default".
    FakePrinting down;
    down.fail_default = "cupsGetNamedDest failed: Connection refused";
    EXPECT_EQ(print::get_default_printer(down).error(), "cupsGetNamedDest failed: Connection refused");
}

TEST(SetDefaultPrinter, an_unknown_name_fails_instead_of_reporting_success_and_the_name_is_not_trimmed) {
    FakePrinting cups;
    cups.dests = {{"A", true}, {"B", false}};
    // The quoted name in the error still has its leading blank, which shows that the name reached
    // the printer layer as sent. Trimming it would have matched "B" and changed the default.
    EXPECT_EQ(print::set_default_printer(cups, Json{{"printerName", " B"}}, "set_default_printer").error(),
              "cupsSetDests2 failed for ' B': printer not found");
    // The failed call must leave the earlier default in place.
    EXPECT_TRUE(cups.dests[0].is_default);
    // A successful call moves the flag: B gains it and A loses it, leaving one default.
    ASSERT_TRUE(print::set_default_printer(cups, Json{{"printerName", "B"}}, "set_default_printer"));
    EXPECT_TRUE(cups.dests[1].is_default);
    EXPECT_FALSE(cups.dests[0].is_default);
    // Without the key the call fails while its arguments are read, and the text names the command
    // passed as the third argument.
    EXPECT_EQ(print::set_default_printer(cups, Json::object(), "set_default_printer").error(),
              "command set_default_printer missing required key printerName");
}

// ---- the payload decoder ----

TEST(Base64, each_fault_is_named_as_the_page_reads_it) {
    // Symbols are reported as decimal byte values with zero-based offsets. In "QR==" the R is 17,
    // or 010001; the first byte needs its top two bits, and the remaining 0001 is not zero, so R
    // (82) at offset 1 is refused. "QQ==" has 0000 there and decodes to "A". A fifth symbol alone,
    // as in "QUJDR", brings six bits, too few for a byte, so the length is reported instead.
    struct Case {
        std::string text;
        std::string error;  // empty: decodes
        std::string bytes;
    } cases[] = {
        {"", "", ""},
        {"QUJD", "", "ABC"},
        {"QUI=", "", "AB"},
        {"QQ==", "", "A"},
        {"QUJDQQ==", "", "ABCA"},
        // padding left off or half there
        {"QUI", "Invalid padding", ""},
        {"QQ", "Invalid padding", ""},
        {"QQ=", "Invalid padding", ""},
        // a line feed inside, at the end, and a blank
        {"QU\nJD", "Invalid symbol 10, offset 2.", ""},
        {"QUJD\n", "Invalid symbol 10, offset 4.", ""},
        {"QUJD\r\n", "Invalid symbol 13, offset 4.", ""},
        {"QUJD QUJD", "Invalid symbol 32, offset 4.", ""},
        // bits left over in the last symbol
        {"QR==", "Invalid last symbol 82, offset 1.", ""},
        {"QUJ=", "Invalid last symbol 74, offset 2.", ""},
        // one symbol alone at the end
        {"QUJDR", "Invalid input length: 5", ""},
        {"R", "Invalid input length: 1", ""},
        // padding in the wrong place or too much of it
        {"QUJD=", "Invalid symbol 61, offset 4.", ""},
        {"Q===", "Invalid symbol 61, offset 1.", ""},
        {"QQ===", "Invalid symbol 61, offset 2.", ""},
        {"QQ=A", "Invalid symbol 61, offset 2.", ""},
        {"QUJD-_==", "Invalid symbol 45, offset 4.", ""},
    };
    for (const auto& c : cases) {
        auto r = print::decode_base64_strict(c.text);
        // The error field picks the branch, not the bytes: the empty input is a success whose
        // decoded value is also empty.
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.text << ": " << r.error();
            EXPECT_EQ(r.value(), c.bytes) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }
}

TEST(Base64, every_byte_value_survives_the_round_trip) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The three lengths cover each padding form: 256 leaves one byte over and ends in "==", 255
    // divides by three and has no padding, and 254 leaves two bytes and ends in a single "=".
    for (std::size_t cut : {256u, 255u, 254u}) {
        auto r = print::decode_base64_strict(platform::base64_encode(all.substr(0, cut)));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r.value(), all.substr(0, cut));
    }
}

// ---- the record and the raw job ----

struct RawCall {
    // The whole argument object of a message, so the record itself sits one level down under the
    // key "args".
    Json args;
    // Pairs of argument name and repeated field. They travel beside the Json because a parsed
    // object holds one value per key and can no longer show that a field came twice.
    std::vector<shell::RepeatedKey> repeated;
    print::RecordCall call() const { return {args, repeated, "escpos_print_raw"}; }
};

// Builds the prefix shared by the record errors, so the tables below list just the reason.
std::string invalid_args(const std::string& reason) {
    return "invalid args `args` for command `escpos_print_raw`: " + reason;
}

TEST(EscposRawArgs, the_reader_refuses_what_the_bridge_contract_refuses) {
    struct Case {
        const char* name;
        // The value placed under "args". It may be an object, an array read by position
        // (printerName, jobName, copies, dataBase64) or something that is neither, which is
        // refused.
        Json record;
        // In the "a key twice" case the record looks valid and this list alone causes the refusal.
        // The duplicate errors give the camelCase name whichever spelling came first.
        std::vector<shell::RepeatedKey> repeated;
        std::string error;
    } cases[] = {
        {"camel and snake together",
         Json{{"printerName", "a"}, {"printer_name", "b"}, {"dataBase64", ""}},
         {},
         invalid_args("duplicate field `printerName`")},
        {"snake then camel",
         Json{{"job_name", "a"}, {"jobName", "b"}, {"dataBase64", ""}},
         {},
         invalid_args("duplicate field `jobName`")},
        {"a key twice",
         Json{{"jobName", "b"}, {"dataBase64", ""}},
         {{"args", "jobName"}},
         invalid_args("duplicate field `jobName`")},
        {"copies negative",
         Json{{"copies", -1}, {"dataBase64", ""}},
         {},
         invalid_args("invalid value: integer `-1`, expected u32")},
        {"copies fractional",
         Json{{"copies", 1.5}, {"dataBase64", ""}},
         {},
         invalid_args("invalid type: floating point `1.5`, expected u32")},
        {"copies 2^32",
         Json{{"copies", 4294967296ull}, {"dataBase64", ""}},
         {},
         invalid_args("invalid value: integer `4294967296`, expected u32")},
        {"copies as text",
         Json{{"copies", "2"}, {"dataBase64", ""}},
         {},
         invalid_args("invalid type: string \"2\", expected u32")},
        {"no payload", Json{{"printerName", "a"}}, {}, invalid_args("missing field `dataBase64`")},
        {"payload null",
         Json{{"dataBase64", nullptr}},
         {},
         invalid_args("invalid type: null, expected a string")},
        {"printer a number",
         Json{{"printerName", 5}, {"dataBase64", ""}},
         {},
         invalid_args("invalid type: integer `5`, expected a string")},
        {"short array",
         Json::array({"p", nullptr, 1}),
         {},
         invalid_args("invalid length 3, expected struct EscposRawArgs with 4 elements")},
        {"long array",
         Json::array({"p", nullptr, 1, "", 5}),
         {},
         invalid_args("invalid length 5, expected fewer elements in array")},
        {"a text", Json("x"), {}, invalid_args("invalid type: string \"x\", expected struct EscposRawArgs")},
    };
    for (const auto& c : cases) {
        FakePrinting cups;
        // "p" exists and is the default, so a call that got past its arguments would have a
        // printer to reach, and the empty step list below means something.
        cups.dests = {{"p", true}};
        RawCall raw{Json{{"args", c.record}}, c.repeated};
        auto r = print::escpos_print_raw(cups, raw.call());
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_TRUE(cups.steps.empty()) << c.name << ": CUPS was touched";
    }
    // With no "args" key there is no record to judge, so the text is the missing-key one, without
    // the "invalid args" prefix.
    FakePrinting cups;
    RawCall missing{Json::object(), {}};
    EXPECT_EQ(print::escpos_print_raw(cups, missing.call()).error(),
              "command escpos_print_raw missing required key args");
}

TEST(EscposRawArgs, the_array_form_and_null_fields_read_like_the_object_form) {
    // The null in second place reads as no job name, and the 2 in third place as the copy count,
    // the same meaning the named fields have.
    RawCall raw{Json{{"args", Json::array({"p", nullptr, 2, "QUJD"})}}, {}};
    auto args = print::read_escpos_raw_args(raw.call());
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(args.value().printer_name, "p");
    EXPECT_FALSE(args.value().job_name);
    EXPECT_EQ(args.value().copies, 2u);
    EXPECT_EQ(args.value().data_base64, "QUJD");

    // The snake_case spellings are accepted, null optional fields count as absent, and the unknown
    // key "x" is ignored. A null payload, by contrast, is refused in the table above.
    RawCall nulls{
        Json{{"args", {{"printer_name", nullptr}, {"copies", nullptr}, {"data_base64", "QQ=="}, {"x", 1}}}},
        {}};
    auto n = print::read_escpos_raw_args(nulls.call());
    ASSERT_TRUE(n) << n.error();
    EXPECT_FALSE(n.value().printer_name);
    EXPECT_FALSE(n.value().copies);
}

TEST(EscposPrintRaw, copies_zero_absent_or_null_send_one_job_and_three_send_three_of_the_same_name) {
    struct Case {
        Json copies;
        int jobs;
    } cases[] = {{Json(0), 1}, {Json(), 1}, {Json(1), 1}, {Json(3), 3}};
    for (const auto& c : cases) {
        FakePrinting cups;
        cups.dests = {{"TM", false}};
        // "G0BA" decodes to the three bytes 1B 40 40: the symbols 6, 52, 1 and 0 join to 00011011
        // 01000000 01000000. That is why each copy below expects "write:3".
        Json record{
            {"printerName", "TM"}, {"jobName", "Kestrova PDV - venda V-0001"}, {"dataBase64", "G0BA"}};
        // A null in the table leaves the key out of the record, so that row tests an absent count.
        if (!c.copies.is_null()) record["copies"] = c.copies;
        RawCall raw{Json{{"args", record}}, {}};
        auto r = print::escpos_print_raw(cups, raw.call());
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r.value(), Json(nullptr));
        // The printer is opened once, and the copies follow on it as separate jobs. The job ids
        // start at 101, so three copies become jobs 101, 102 and 103.
        std::vector<std::string> expected{"open:TM"};
        for (int i = 1; i <= c.jobs; ++i) {
            expected.push_back("create:TM:Kestrova PDV - venda V-0001");
            expected.push_back("start:" + std::to_string(100 + i) + ":Kestrova PDV - venda V-0001");
            expected.push_back("write:3");
            expected.push_back("finish");
        }
        EXPECT_EQ(cups.steps, expected) << c.copies.dump();
        // The bytes must arrive as decoded, with nothing added or translated. The \x1b escape ends
        // by itself because "@" is not a hex digit.
        for (const auto& w : cups.written) EXPECT_EQ(w, std::string("\x1b@@", 3));
    }
}

TEST(EscposPrintRaw, a_failure_in_copy_two_of_three_keeps_copy_one_cancels_its_own_job_and_sends_no_third) {
    struct Case {
        std::string step;
        std::string error;
        // A refused create leaves no job id, so there is nothing to cancel; a failure in the later
        // steps leaves job 102 open and it has to be cancelled.
        bool created;  // the failing copy has a job to cancel
    } cases[] = {
        {"create", "cupsCreateJob failed: refused", false},
        {"start", "cupsStartDocument failed: refused", true},
        {"write", "cupsWriteRequestData failed: refused", true},
        {"finish", "cupsFinishDocument failed: No file in print request.", true},
    };
    for (const auto& c : cases) {
        FakePrinting cups;
        cups.dests = {{"TM", false}};
        // The chosen step fails on the second copy, so copy one is already done and copy three is
        // still to come.
        cups.fail_step = c.step;
        cups.fail_at_copy = 2;
        RawCall raw{Json{{"args", {{"printerName", "TM"}, {"copies", 3}, {"dataBase64", "QUJD"}}}}, {}};
        auto r = print::escpos_print_raw(cups, raw.call());
        ASSERT_FALSE(r) << c.step;
        EXPECT_EQ(r.error(), c.error);
        // Copy one contributes one "finish". A finish that fails is recorded too, which makes two
        // in that case.
        EXPECT_EQ(std::count(cups.steps.begin(), cups.steps.end(), "finish"), c.step == "finish" ? 2 : 1)
            << c.step;
        EXPECT_EQ(std::count(cups.steps.begin(), cups.steps.end(), "cancel:102"), c.created ? 1 : 0)
            << c.step;
        // Job 101 was finished before the fault and must not be taken back, even though the call
        // as a whole reports an error.
        EXPECT_EQ(std::count(cups.steps.begin(), cups.steps.end(), "cancel:101"), 0) << c.step;
        // The count includes the failing create, so two means that the loop stopped at the failed
        // copy.
        EXPECT_EQ(std::count_if(cups.steps.begin(), cups.steps.end(),
                                [](const std::string& s) { return s.rfind("create:", 0) == 0; }),
                  2)
            << c.step;
    }
}

TEST(EscposPrintRaw, blank_names_fall_back_to_the_default_printer_and_the_standard_job_name) {
    FakePrinting cups;
    cups.dests = {{"Padrão", true}};
    // The surrounding blanks of the default name are removed before the printer is opened, as
    // steps[1] shows.
    cups.default_name = " Padrão ";
    RawCall raw{Json{{"args", {{"printerName", "  \t"}, {"jobName", "   "}, {"dataBase64", "QUJD"}}}}, {}};
    ASSERT_TRUE(print::escpos_print_raw(cups, raw.call()));
    EXPECT_EQ(cups.steps[0], "default");
    EXPECT_EQ(cups.steps[1], "open:Padrão");
    EXPECT_EQ(cups.steps[2], "create:Padrão:Kestrova PDV (ESC/POS)");

    // A given name is used as sent, blanks included.
    FakePrinting named;
    // Blanks around a real name belong to it: trimming applies to the default and to the test for
    // blankness, not to the name given. The empty payload is accepted here as well.
    named.dests = {{" TM ", false}};
    RawCall spaced{Json{{"args", {{"printerName", " TM "}, {"dataBase64", ""}}}}, {}};
    ASSERT_TRUE(print::escpos_print_raw(named, spaced.call()));
    EXPECT_EQ(named.steps[0], "open: TM ");
}

TEST(EscposPrintRaw, no_default_printer_or_a_failed_query_or_an_unknown_queue_fail_with_their_texts) {
    RawCall raw{Json{{"args", {{"dataBase64", "QUJD"}}}}, {}};
    FakePrinting none;
    EXPECT_EQ(print::escpos_print_raw(none, raw.call()).error(),
              "Nenhuma impressora configurada: selecione uma impressora em Configurações → Impressora ou "
              "defina uma "
              "impressora padrão do sistema.");
    // The lone step shows that the lookup ends the call: no printer is opened when there is no
    // default.
    EXPECT_EQ(none.steps, std::vector<std::string>{"default"});

    FakePrinting down;
    down.fail_default = "cupsGetNamedDest failed: Connection refused";
    EXPECT_EQ(print::escpos_print_raw(down, raw.call()).error(),
              "cupsGetNamedDest failed: Connection refused");

    FakePrinting unknown;
    // A named printer skips the default query, and a failed open does not fall back to it; the
    // error quotes the name asked for.
    RawCall named{Json{{"args", {{"printerName", "Sem Nome"}, {"dataBase64", "QUJD"}}}}, {}};
    EXPECT_EQ(print::escpos_print_raw(unknown, named.call()).error(),
              "cupsGetNamedDest failed for 'Sem Nome': The printer or class does not exist.");
    EXPECT_EQ(unknown.steps, std::vector<std::string>{"open:Sem Nome"});
}

TEST(EscposPrintRaw, bad_base64_reaches_no_queue) {
    FakePrinting cups;
    cups.dests = {{"TM", true}};
    // The payload is decoded before a printer is opened, so a trailing line feed costs no job. The
    // decoder's own text follows the "Invalid data_base64: " prefix.
    RawCall raw{Json{{"args", {{"printerName", "TM"}, {"dataBase64", "QUJD\n"}}}}, {}};
    EXPECT_EQ(print::escpos_print_raw(cups, raw.call()).error(),
              "Invalid data_base64: Invalid symbol 10, offset 4.");
    EXPECT_TRUE(cups.steps.empty());
}

// ---- through the dispatcher, from the message text ----

TEST(PrintDispatch, a_field_repeated_in_the_message_text_fails_the_call_before_cups_is_touched) {
    // Filled by parse_message while it reads the text, since the repeats are gone from the Json it
    // returns.
    std::vector<shell::RepeatedKey> repeated;
    Json message = shell::parse_message(
        R"({"cmd":"escpos_print_raw","args":{"args":{"printerName":"TM","dataBase64":"QUJD","printerName":"TM"},)"
        R"("x":{"a":1,"a":2}}})",
        repeated);
    ASSERT_FALSE(message.is_discarded());
    // Fields directly inside an argument are collected for each argument, in the order they
    // appear. The repeat inside "x" is listed too, but the error below concerns just the record in
    // "args".
    EXPECT_EQ(repeated, (std::vector<shell::RepeatedKey>{{"args", "printerName"}, {"x", "a"}}));

    FakePrinting cups;
    cups.dests = {{"TM", true}};
    shell::Runtime runtime;
    app::AppHandle handle{nullptr, {}, &runtime, {}, {}};
    handle.print.printing = &cups;
    auto capture = std::make_shared<Capture>();
    // The list of repeats goes into the invocation beside the parsed arguments, which is how the
    // command gets to see it.
    shell::Invocation inv{
        "escpos_print_raw", message["args"], "main", kOwnOrigin, capture, true, 0, repeated};
    // A true result says that the command was taken on, not that it worked; the outcome arrives
    // through the capture.
    ASSERT_TRUE(app::dispatch_command(handle, inv));
    Answer a = capture->wait();
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, invalid_args("duplicate field `printerName`"));
    // Work may still be running when the answer arrives, so the steps are read after the runtime
    // has gone idle.
    runtime.wait_idle();
    EXPECT_TRUE(cups.steps.empty());

    // Repeats deeper down or at the top level are the parser's last-wins.
    std::vector<shell::RepeatedKey> none;
    shell::parse_message(
        R"({"cmd":"x","args":{"printerName":"a","printerName":"b","y":{"z":{"k":1,"k":2}}}})", none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kestrova::testing
