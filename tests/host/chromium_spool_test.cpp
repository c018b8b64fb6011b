// The real Chromium: an 80 mm receipt exported to PDF keeps its page size,
// and a silent print of it reaches a raw queue of a private cupsd as PDF
// bytes of that width. Slow (a browser start per case), so one cupsd and
// two Chromium runs in all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/printing.h"
#include "print/env.h"
#include "print/pdf_commands.h"
#include "private_cups.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using shell::Json;

constexpr const char* kReceipt = R"(<!doctype html>
<html><head><meta charset="utf-8"><style>
@page { size: 80mm 120mm; margin: 0 }
body { font-family: "Liberation Sans", sans-serif; font-size: 10pt; margin: 4mm }
</style></head><body class="print-receipt paper-80mm"><h1>Kestrova PDV</h1><p>Venda V-0001 · R$ 10,00</p></body></html>)";

// The printer and the cupsd are shared by the suite, while the print environment is built anew for
// each test.
class ChromiumSpool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        printer_ = new LoopbackPrinter();
        cups_ = new PrivateCups();
        // The queue needs the port of the printer, so the printer is created first; teardown goes
        // the other way round. If cupsd did not start, SetUp fails each test with its log.
        if (cups_->running()) cups_->add_raw_queue(PrivateCups::kQueue, printer_->port());
    }
    static void TearDownTestSuite() {
        delete cups_;
        delete printer_;
    }
    void SetUp() override {
        ASSERT_TRUE(cups_->running()) << cups_->error_log();
        work_ = cups_->dir() / "work";
        fs::create_directories(work_);
        // env_ is given raw pointers to printing_ and chosen_, which are declared before it and so
        // outlive it.
        env_ = print::system_print_env(printing_.get(), &chosen_);
        // Sends temporary files to a folder of the test's own, where leftovers() can list them.
        env_.temp = work_.string();
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(work_)) out.push_back(e.path().filename().string());
        return out;
    }

    static inline LoopbackPrinter* printer_ = nullptr;
    static inline PrivateCups* cups_ = nullptr;
    std::unique_ptr<platform::Printing> printing_ = platform::make_cups_printing();
    print::ChosenPaths chosen_;
    print::PrintEnv env_;
    fs::path work_;
};

TEST_F(ChromiumSpool,
       an_80_by_120_mm_receipt_exports_to_a_pdf_of_that_page_size_and_leaves_no_temporary_file) {
    const fs::path out = cups_->dir() / "Recibos" / "venda.pdf";
    // Entered before the export, as a path the user has chosen. The test does not create the
    // Recibos folder, so the export has to.
    chosen_.add(out.string());
    Json call{{"args", {{"html", kReceipt}, {"fileName", "venda"}, {"outputPath", out.string()}}}};
    std::vector<shell::RepeatedKey> none;
    auto r = print::export_pdf_document(env_, {call, none, "export_pdf_document"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value(), Json(out.string()));
    auto [w, h] = pdf_page_size(out.string());
    // Sizes are in points, 72 to the inch: 80 / 25.4 * 72 = 226.8 and 120 / 25.4 * 72 = 340.2. The
    // tolerance of one point is about 0.35 mm.
    EXPECT_NEAR(w, 226.8, 1.0);
    EXPECT_NEAR(h, 340.2, 1.0);
    // The streamed part runs only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
}

TEST_F(ChromiumSpool, a_silent_print_reaches_the_queue_as_an_80_mm_pdf) {
    // The printer is shared, so the new job is counted from what it had already received.
    const std::size_t before = printer_->jobs().size();
    Json call{{"args", {{"html", kReceipt}, {"job_name", "Venda 1"}, {"printer_name", PrivateCups::kQueue}}}};
    std::vector<shell::RepeatedKey> none;
    auto r = print::silent_print_html(env_, {call, none, "silent_print_html"});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(leftovers().empty()) << leftovers().front();
    auto jobs = printer_->wait_for(before + 1);
    ASSERT_EQ(jobs.size(), before + 1) << cups_->error_log();
    // rfind with position 0 looks only at the start, so the job must begin with the PDF mark.
    ASSERT_EQ(jobs.back().rfind("%PDF-", 0), 0u);
    const fs::path got = cups_->dir() / "received.pdf";
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // page size is read.
    std::ofstream(got, std::ios::binary) << jobs.back();
    auto [w, h] = pdf_page_size(got.string());
    EXPECT_NEAR(w, 226.8, 1.0);
    EXPECT_NEAR(h, 340.2, 1.0);
}

}  // namespace
}  // namespace kestrova::testing
