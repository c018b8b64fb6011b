/*
 * Carries a sheet size from a page command to the GTK print dialog. read_print_page_size checks
 * the command's JSON, NextPrintPageSize keeps the result under its lock, and the view's "print"
 * handler takes it out and turns it into a page setup for that one operation. The same handler
 * marks the page as waiting on the user until the operation reports that it has finished.
 */
#include "shell/page_print.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "shell/args.h"
#include "shell/logging.h"
#include "shell/page_dialogs.h"

namespace kestrova::shell {
namespace {

constexpr char kTarget[] = "kestrova_pdv_lib::print";

// %g drops trailing zeros, so the error and log texts read "80" or "57.5" rather than "80.000000".
std::string mm_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

Result<double> millimetres(const Json& value, std::string_view command, std::string_view key, double min,
                           double max) {
    if (!value.is_number()) return fail(args::invalid(command, key, args::type_reason(value, "a number")));
    const double v = value.get<double>();
    // Both bounds are accepted values. NaN compares false against either bound and would slip
    // through, hence the separate finite test.
    if (!std::isfinite(v) || v < min || v > max)
        return fail(args::invalid(
            command, key,
            "out of range: " + mm_text(v) + ", expected " + mm_text(min) + " to " + mm_text(max) + " mm"));
    return v;
}

void on_print_finished(WebKitPrintOperation*, gpointer user_data) {
    auto* ref = static_cast<GWeakRef*>(user_data);
    // The view can be destroyed while the dialog is open; the weak reference then gives null and
    // no wait is ended. Otherwise it gives a strong reference, which is dropped again below.
    if (auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(ref))) {
        end_page_wait(view);
        g_object_unref(view);
    }
}

gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer user_data) {
    // The page's print() waits for the dialog, as its confirm() does.
    begin_page_wait(view);
    // The weak reference lives on the heap because it must outlast this call. The closure's
    // destroy function frees it when the signal connection goes away, so on_print_finished must
    // not delete it.
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, view);
    g_signal_connect_data(
        operation, "finished", G_CALLBACK(on_print_finished), ref,
        [](gpointer p, GClosure*) {
            g_weak_ref_clear(static_cast<GWeakRef*>(p));
            delete static_cast<GWeakRef*>(p);
        },
        G_CONNECT_DEFAULT);
    auto* next = static_cast<NextPrintPageSize*>(user_data);
    // Taking empties the slot, so a second print without a new announcement keeps the setup WebKit
    // gave the operation.
    if (auto size = next->take()) {
        GtkPageSetup* setup = new_page_setup(*size);
        webkit_print_operation_set_page_setup(operation, setup);
        // The operation holds its own reference to the setup; this drops the one new_page_setup
        // handed over.
        g_object_unref(setup);
        log(LogLevel::Info, kTarget,
            "print sheet " + mm_text(size->width_mm) + " x " + mm_text(size->height_mm) + " mm");
    }
    // FALSE: WebKit goes on and shows the print dialog with this setup.
    return FALSE;
}

}  // namespace

Result<PrintPageSize> read_print_page_size(const Json& a, std::string_view command) {
    auto width = args::value(a, command, "widthMm");
    if (!width) return fail(width.error());
    auto w = millimetres(width.value(), command, "widthMm", kMinSheetMm, kMaxSheetWidthMm);
    if (!w) return fail(w.error());
    auto height = args::value(a, command, "heightMm");
    if (!height) return fail(height.error());
    auto h = millimetres(height.value(), command, "heightMm", kMinSheetMm, kMaxSheetHeightMm);
    if (!h) return fail(h.error());
    PrintPageSize size{w.value(), h.value(), 0};
    // A missing marginMm and an explicit null both leave the margin at 0; a value of another type
    // is refused like a bad width.
    if (auto it = a.find("marginMm"); it != a.end() && !it->is_null()) {
        auto m = millimetres(*it, command, "marginMm", 0, kMaxMarginMm);
        if (!m) return fail(m.error());
        size.margin_mm = m.value();
    }
    return size;
}

GtkPageSetup* new_page_setup(const PrintPageSize& size) {
    char name[64];
    std::snprintf(name, sizeof name, "kestrova_%.2fx%.2fmm", size.width_mm, size.height_mm);
    GtkPaperSize* paper = gtk_paper_size_new_custom(name, name, size.width_mm, size.height_mm, GTK_UNIT_MM);
    GtkPageSetup* setup = gtk_page_setup_new();
    gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_set_paper_size(setup, paper);
    gtk_page_setup_set_top_margin(setup, size.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_bottom_margin(setup, size.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_left_margin(setup, size.margin_mm, GTK_UNIT_MM);
    gtk_page_setup_set_right_margin(setup, size.margin_mm, GTK_UNIT_MM);
    // The setup keeps its own copy of the paper size, so this one is freed here.
    gtk_paper_size_free(paper);
    return setup;
}

void NextPrintPageSize::set(const PrintPageSize& size, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    size_ = size;
    at_ = now;
}

std::optional<PrintPageSize> NextPrintPageSize::take(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::optional<PrintPageSize> out;
    out.swap(size_);
    // The swap has already emptied the slot, so a stale size is gone for good. An age of exactly
    // 10 s still counts; a time before the announcement does not.
    if (out && (now < at_ || now - at_ > kKeepFor)) out.reset();
    return out;
}

void install_print_page_size(WebKitWebView* view, NextPrintPageSize* next) {
    g_signal_connect(view, "print", G_CALLBACK(on_print), next);
}

}  // namespace kestrova::shell
