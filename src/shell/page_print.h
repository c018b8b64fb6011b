#pragma once
// The sheet of the page's next print.
//
// WebKitGTK does not size the printed sheet from the page's `@page size`:
// without help a thermal receipt comes out on the print dialog's default
// paper (A4). So the page announces the sheet right before print(), and the
// view's "print" handler hands that size to the next print operation as its
// page setup, then forgets it. The handler returns FALSE, so the GTK print
// dialog still shows. An announcement no print follows within a few seconds
// is dropped, so it cannot resize a later, unrelated print.
//
// Main thread only for the handler; the remembered size is locked, so the
// command may set it from any thread.
#include <chrono>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/result.h"
#include "shell/ipc.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkPageSetup GtkPageSetup;

namespace kestrova::shell {

struct PrintPageSize {
    double width_mm = 0;
    double height_mm = 0;
    double margin_mm = 0;
};

// Receipt rolls are 58 or 80 mm wide and a receipt's height is capped at
// 5 m; the bounds leave room for other rolls and refuse anything absurd.
inline constexpr double kMinSheetMm = 20;
inline constexpr double kMaxSheetWidthMm = 600;
inline constexpr double kMaxSheetHeightMm = 5000;
inline constexpr double kMaxMarginMm = 20;

// Reads {widthMm, heightMm, marginMm?} (millimetres, numbers) with the
// shared argument error texts; an out-of-range value is refused.
Result<PrintPageSize> read_print_page_size(const Json& args, std::string_view command);

// A new page setup (the caller owns the reference): portrait, a custom paper
// of the size, the same margin on all four sides.
GtkPageSetup* new_page_setup(const PrintPageSize& size);

class NextPrintPageSize {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kKeepFor{10};

    void set(const PrintPageSize& size, Clock::time_point now = Clock::now());
    // The announced size, once; nothing when none was announced or it is
    // older than kKeepFor.
    std::optional<PrintPageSize> take(Clock::time_point now = Clock::now());

private:
    std::mutex mutex_;
    std::optional<PrintPageSize> size_;
    Clock::time_point at_{};
};

// Connects the view's "print" signal; `next` must outlive the view.
void install_print_page_size(WebKitWebView* view, NextPrintPageSize* next);

}  // namespace kestrova::shell
