// The sheet the page announces before print(): the argument checks, the page
// setup handed to the print operation, that the size is used once and goes
// stale, and that the own command stores it only through the dispatcher.
#include "shell/page_print.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "app/dispatcher.h"
#include "bridge_harness.h"

namespace kestrova::testing {
namespace {

// A size travels from the JSON arguments through read_print_page_size into NextPrintPageSize,
// which holds at most one until a print takes it, and new_page_setup turns a size into what GTK
// prints on. The first three tests check these steps one at a time, and the last sends the command
// through dispatch_command, which reaches the store by a pointer in the app handle. The staleness
// test passes its own times in, so it never has to sleep.
constexpr char kCmd[] = "set_print_page_size";

TEST(PrintPageSize, TheAnnouncedSizeIsReadOrRefusedWithTheSharedTexts) {
    struct Case {
        Json args;
        std::string error;  // empty: accepted
        double width = 0, height = 0, margin = 0;
    };
    // Width must lie within 20 to 600 mm, height within 20 to 5000 and margin within 0 to 20; 5000
    // itself is accepted and 5000.5 refused. A margin that is missing or null counts as 0, while a
    // missing or null width is an error. Strings and booleans are not converted, so "80" is
    // refused even though it reads as a number.
    const Case cases[] = {
        {Json{{"widthMm", 80}, {"heightMm", 120.5}}, "", 80, 120.5, 0},
        {Json{{"widthMm", 58}, {"heightMm", 22}, {"marginMm", 0}}, "", 58, 22, 0},
        {Json{{"widthMm", 210}, {"heightMm", 297}, {"marginMm", 10}}, "", 210, 297, 10},
        {Json{{"widthMm", 80}, {"heightMm", 5000}, {"marginMm", nullptr}}, "", 80, 5000, 0},
        {Json{{"heightMm", 120}}, "command set_print_page_size missing required key widthMm"},
        {Json{{"widthMm", 80}}, "command set_print_page_size missing required key heightMm"},
        {Json{{"widthMm", "80"}, {"heightMm", 120}},
         "invalid args `widthMm` for command `set_print_page_size`: invalid type: string \"80\", expected a "
         "number"},
        {Json{{"widthMm", nullptr}, {"heightMm", 120}},
         "invalid args `widthMm` for command `set_print_page_size`: invalid type: null, expected a number"},
        {Json{{"widthMm", 80}, {"heightMm", true}},
         "invalid args `heightMm` for command `set_print_page_size`: invalid type: boolean `true`, expected "
         "a "
         "number"},
        {Json{{"widthMm", 0}, {"heightMm", 120}},
         "invalid args `widthMm` for command `set_print_page_size`: out of range: 0, expected 20 to 600 mm"},
        {Json{{"widthMm", -80}, {"heightMm", 120}},
         "invalid args `widthMm` for command `set_print_page_size`: out of range: -80, expected 20 to 600 "
         "mm"},
        {Json{{"widthMm", 80}, {"heightMm", 5000.5}},
         "invalid args `heightMm` for command `set_print_page_size`: out of range: 5000.5, expected 20 to "
         "5000 mm"},
        {Json{{"widthMm", 80}, {"heightMm", 1e300}},
         "invalid args `heightMm` for command `set_print_page_size`: out of range: 1e+300, expected 20 to "
         "5000 "
         "mm"},
        {Json{{"widthMm", 80}, {"heightMm", 120}, {"marginMm", -1}},
         "invalid args `marginMm` for command `set_print_page_size`: out of range: -1, expected 0 to 20 mm"},
        {Json{{"widthMm", 80}, {"heightMm", 120}, {"marginMm", "0"}},
         "invalid args `marginMm` for command `set_print_page_size`: invalid type: string \"0\", expected a "
         "number"},
    };
    for (const auto& c : cases) {
        auto got = shell::read_print_page_size(c.args, kCmd);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.args.dump() << ": " << got.error();
            EXPECT_DOUBLE_EQ(got.value().width_mm, c.width) << c.args.dump();
            EXPECT_DOUBLE_EQ(got.value().height_mm, c.height) << c.args.dump();
            EXPECT_DOUBLE_EQ(got.value().margin_mm, c.margin) << c.args.dump();
        } else {
            ASSERT_FALSE(got) << c.args.dump();
            // The whole text is compared, including how the refused value is written: 1e300 has to
            // appear as 1e+300, and a string keeps its quotes.
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

TEST(PrintPageSize, ThePageSetupIsAPortraitSheetOfTheAnnouncedSizeAndMargins) {
    struct Case {
        shell::PrintPageSize size;
    };
    // The 58 by 22 sheet is wider than it is high and must still be portrait. In landscape GTK
    // swaps the two sides, and the getters below would return 22 by 58.
    const Case cases[] = {{{80, 120.25, 0}}, {{58, 22, 0}}, {{80, 5000, 3.5}}};
    for (const auto& c : cases) {
        // The caller owns the returned setup and gives it back with g_object_unref at the end of
        // each turn.
        GtkPageSetup* setup = shell::new_page_setup(c.size);
        ASSERT_NE(setup, nullptr);
        EXPECT_EQ(gtk_page_setup_get_orientation(setup), GTK_PAGE_ORIENTATION_PORTRAIT);
        // GTK converts between units, so the sizes are compared to within a hundredth of a
        // millimetre instead of exactly.
        EXPECT_NEAR(gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM), c.size.width_mm, 0.01);
        EXPECT_NEAR(gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM), c.size.height_mm, 0.01);
        // A custom paper size keeps the announced measures instead of a named standard sheet.
        EXPECT_TRUE(gtk_paper_size_is_custom(gtk_page_setup_get_paper_size(setup)));
        for (double m : {gtk_page_setup_get_top_margin(setup, GTK_UNIT_MM),
                         gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_MM),
                         gtk_page_setup_get_left_margin(setup, GTK_UNIT_MM),
                         gtk_page_setup_get_right_margin(setup, GTK_UNIT_MM)})
            EXPECT_NEAR(m, c.size.margin_mm, 0.01);
        g_object_unref(setup);
    }
}

TEST(PrintPageSize, AnAnnouncedSizeServesOnePrintOnlyAndGoesStale) {
    using Clock = shell::NextPrintPageSize::Clock;
    const Clock::time_point t0{std::chrono::seconds(1000)};
    shell::NextPrintPageSize next;
    EXPECT_FALSE(next.take(t0)) << "nothing announced";

    next.set({80, 120, 0}, t0);
    // Taking a size also clears it, which is why the same call at the same moment finds nothing
    // just below.
    auto first = next.take(t0 + std::chrono::seconds(2));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(first->height_mm, 120);
    EXPECT_FALSE(next.take(t0 + std::chrono::seconds(2))) << "a second print takes the dialog's own paper";

    next.set({80, 120, 0}, t0);
    // The store is no queue: the second size replaces the first, and the 80 mm one is never handed
    // out.
    next.set({58, 90, 0}, t0 + std::chrono::seconds(1));
    auto latest = next.take(t0 + std::chrono::seconds(1));
    ASSERT_TRUE(latest);
    EXPECT_DOUBLE_EQ(latest->width_mm, 58) << "the last announcement wins";

    next.set({80, 120, 0}, t0);
    // One second past kKeepFor is stale whatever that constant is set to.
    EXPECT_FALSE(next.take(t0 + shell::NextPrintPageSize::kKeepFor + std::chrono::seconds(1)))
        << "an announcement no print followed must not size a later print";
    // At t0 the size would still be fresh, so an empty answer shows that the late take erased it
    // and did not merely pass over it.
    EXPECT_FALSE(next.take(t0)) << "the stale size is forgotten too";
}

TEST(PrintPageSize, TheOwnCommandStoresTheSizeAndAnswersAtOnce) {
    shell::Runtime runtime;
    shell::NextPrintPageSize next;
    app::AppHandle handle{nullptr, {}, &runtime, {}};
    // The store belongs to the test and the handle only points at it, so what the command stores
    // can be taken out directly.
    handle.next_print_page_size = &next;

    auto send = [&](Json args) {
        auto capture = std::make_shared<Capture>();
        shell::Invocation inv{kCmd, std::move(args), "main", kOwnOrigin, capture};
        // This is true for the refused and the unsupported calls below as well: it says the
        // command was recognised, while success or failure is in the captured answer.
        EXPECT_TRUE(app::dispatch_command(handle, inv));
        // Asked before wait, which would otherwise hide an answer that came late from another
        // thread. The page calls print() right after announcing, so the size has to be stored by
        // then.
        EXPECT_TRUE(capture->answered()) << "answered on the delivering thread, before print() runs";
        return capture->wait();
    };

    // The height of 10 mm is below the minimum of 20. Nothing was stored before, so the empty take
    // that follows can only mean this size was not kept.
    auto refused = send(Json{{"widthMm", 80}, {"heightMm", 10}});
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(next.take()) << "a refused size is not remembered";

    auto ok = send(Json{{"widthMm", 80}, {"heightMm", 140.5}, {"marginMm", 0}});
    ASSERT_TRUE(ok.ok) << ok.error;
    // Success carries no data: the page learns only that the size was accepted.
    EXPECT_TRUE(ok.value.is_null());
    auto taken = next.take();
    ASSERT_TRUE(taken);
    EXPECT_DOUBLE_EQ(taken->height_mm, 140.5);

    // A null store stands for a system that cannot size the sheet. Valid arguments then get an
    // error text, and the pointer must not be followed.
    handle.next_print_page_size = nullptr;
    auto unsupported = send(Json{{"widthMm", 80}, {"heightMm", 140}});
    EXPECT_FALSE(unsupported.ok);
    EXPECT_EQ(unsupported.error, "command set_print_page_size is not supported on this system");
    // Anything still running ends here, while the handle, the store and the runtime it may use are
    // alive.
    runtime.wait_idle();
}

}  // namespace
}  // namespace kestrova::testing
