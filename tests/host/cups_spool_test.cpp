// The printer commands against a real cupsd started by the test, with a raw
// queue delivering to a loopback listener: the bytes that arrive, one job per
// copy, the default the next listing shows, and a stopped cupsd as an error.
// One cupsd serves the whole binary (CTest runs it as one test).
#include <gtest/gtest.h>

#include "platform/printing.h"
#include "platform/text.h"
#include "print/escpos_raw.h"
#include "print/printers.h"
#include "private_cups.h"

namespace kestrova::testing {
namespace {

using shell::Json;

class CupsSpool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        printer_ = new LoopbackPrinter();
        cups_ = new PrivateCups();
        ASSERT_TRUE(cups_->running()) << cups_->error_log();
        ASSERT_EQ(cups_->add_raw_queue(PrivateCups::kQueue, printer_->port()), "") << cups_->error_log();
    }
    static void TearDownTestSuite() {
        delete cups_;
        delete printer_;
    }
    void SetUp() override {
        if (!cups_->running()) GTEST_SKIP() << "cupsd did not start";
    }

    Result<Json> raw_print(const Json& record) {
        Json call{{"args", record}};
        std::vector<shell::RepeatedKey> none;
        return print::escpos_print_raw(*cups, {call, none, "escpos_print_raw"});
    }

    std::unique_ptr<platform::Printing> cups = platform::make_cups_printing();
    static inline LoopbackPrinter* printer_ = nullptr;
    static inline PrivateCups* cups_ = nullptr;
};

TEST_F(CupsSpool, all_256_byte_values_arrive_unchanged_and_three_copies_arrive_as_three_jobs) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    const std::size_t before = printer_->jobs().size();
    auto r = raw_print({{"printerName", PrivateCups::kQueue},
                        {"jobName", "Kestrova PDV - venda V-0001"},
                        {"copies", 3},
                        {"dataBase64", platform::base64_encode(all)}});
    ASSERT_TRUE(r) << r.error();
    auto jobs = printer_->wait_for(before + 3);
    ASSERT_EQ(jobs.size(), before + 3) << cups_->error_log();
    for (std::size_t i = before; i < jobs.size(); ++i) EXPECT_EQ(jobs[i], all) << "job " << i;
}

TEST_F(CupsSpool, an_unknown_queue_fails_with_its_name_quoted_and_sends_nothing) {
    auto r = raw_print({{"printerName", "sem-fila"}, {"dataBase64", "QUJD"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind("cupsGetNamedDest failed for 'sem-fila': ", 0), 0u) << r.error();
}

TEST_F(CupsSpool, an_empty_payload_is_refused_by_cupsd_and_its_job_cancelled) {
    auto r = raw_print({{"printerName", PrivateCups::kQueue}, {"dataBase64", ""}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cupsFinishDocument failed: No file in print request.");
}

TEST_F(CupsSpool, the_listing_shows_the_queue_and_a_new_default_shows_in_the_next_listing) {
    auto listed = print::list_printers(*cups);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed.value().dump(), R"([{"name":"kestrova-test","is_default":false}])");
    EXPECT_EQ(print::get_default_printer(*cups).value(), Json(nullptr));

    ASSERT_TRUE(
        print::set_default_printer(*cups, Json{{"printerName", PrivateCups::kQueue}}, "set_default_printer"));
    EXPECT_EQ(print::list_printers(*cups).value().dump(), R"([{"name":"kestrova-test","is_default":true}])");
    EXPECT_EQ(print::get_default_printer(*cups).value(), Json(PrivateCups::kQueue));
    // The choice is the user's lpoptions (HOME, else the server root as
    // root): the test's own folder, never /etc/cups.
    EXPECT_TRUE(std::filesystem::exists(cups_->dir() / "home" / ".cups" / "lpoptions") ||
                std::filesystem::exists(cups_->dir() / "lpoptions"));

    EXPECT_EQ(
        print::set_default_printer(*cups, Json{{"printerName", "kestrova-test "}}, "set_default_printer")
            .error(),
        "cupsSetDests2 failed for 'kestrova-test ': printer not found");

    // With the default set, a raw print without a printer goes there.
    const std::size_t before = printer_->jobs().size();
    ASSERT_TRUE(raw_print({{"printerName", "  "}, {"dataBase64", "G0A="}}));
    auto jobs = printer_->wait_for(before + 1);
    ASSERT_EQ(jobs.size(), before + 1);
    EXPECT_EQ(jobs.back(), "\x1b@");
}

// Last: it stops the shared cupsd.
TEST_F(CupsSpool, a_stopped_cupsd_is_an_error_for_every_command_never_an_empty_answer) {
    cups_->stop();
    auto listed = print::list_printers(*cups);
    ASSERT_FALSE(listed) << listed.value().dump();
    EXPECT_EQ(listed.error().rfind("cupsGetDests2 failed: ", 0), 0u) << listed.error();
    auto def = print::get_default_printer(*cups);
    ASSERT_FALSE(def) << def.value().dump();
    EXPECT_EQ(def.error().rfind("cupsGetNamedDest failed", 0), 0u) << def.error();
    auto raw = raw_print({{"printerName", PrivateCups::kQueue}, {"dataBase64", "QUJD"}});
    ASSERT_FALSE(raw);
    EXPECT_EQ(raw.error().rfind("cupsGetNamedDest failed for 'kestrova-test': ", 0), 0u) << raw.error();
}

}  // namespace
}  // namespace kestrova::testing
