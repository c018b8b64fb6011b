// Figures for the printing commands against a private cupsd (raw queue to a
// loopback listener) and the real Chromium: export_pdf_document beside a
// bare `chromium --headless --print-to-pdf` of the same HTML in the same run
// (the ratio is the figure), escpos_print_raw of a 4 KB ticket, and
// list_printers. Needs root, cups and chromium. Prints median and worst;
// fails nothing.
//   cmake --build build --target print_bench && build/bench/print_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/child.h"
#include "platform/printing.h"
#include "platform/text.h"
#include "print/env.h"
#include "print/escpos_raw.h"
#include "print/pdf_commands.h"
#include "print/printers.h"
#include "private_cups.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

struct Figure {
    double median_ms, worst_ms;
};

// Sorts fully because both the middle and the last sample are needed. runs must be at least 1;
// with an even count the upper middle is taken, so 20 runs give index 10, the eleventh smallest.
// Anything fn prints on failure is inside its time.
Figure measure(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

void print_line(const char* what, Figure f) {
    std::printf("%-48s median %9.1f ms  worst %9.1f ms\n", what, f.median_ms, f.worst_ms);
}

// ITEMS is a placeholder that main replaces with the receipt's lines; it must occur in the text,
// and its first occurrence is the one replaced.
constexpr const char* kReceipt = R"(<!doctype html><html><head><meta charset="utf-8"><style>
@page { size: 80mm 200mm; margin: 0 } body { font-family: "Liberation Sans", sans-serif; font-size: 9pt }
</style></head><body class="print-receipt paper-80mm"><h1>Kestrova PDV</h1>ITEMS</body></html>)";

}  // namespace

int main() {
    // Declared before the CUPS server, so its port is known when the queue is added and it is
    // destroyed after the server that sends to it.
    testing::LoopbackPrinter printer;
    testing::PrivateCups cups;
    // A machine where cupsd does not start gives a message and no figures, but still exit code 0.
    if (!cups.running()) {
        std::fprintf(stderr, "cupsd did not start\n%s", cups.error_log().c_str());
        return 0;
    }
    cups.add_raw_queue(testing::PrivateCups::kQueue, printer.port());
    auto printing = platform::make_cups_printing();
    print::ChosenPaths chosen;
    print::PrintEnv env = print::system_print_env(printing.get(), &chosen);
    // The baseline's files and the export's temporary folder share this directory, so both sides
    // of the ratio work on the same file system.
    const auto work = cups.dir() / "work";
    std::filesystem::create_directories(work);
    env.temp = work.string();

    std::string items;
    for (int i = 0; i < 40; ++i) items += "<p>Item " + std::to_string(i) + " · 1 x R$ 10,00</p>";
    std::string html = kReceipt;
    // 5 is the length of the placeholder. If it were missing, find would return npos and replace
    // would throw.
    html.replace(html.find("ITEMS"), 5, items);

    // A bare Chromium run of the same file, the baseline of the export.
    const auto html_path = work / "bare.html";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // Chromium reads the file.
    std::ofstream(html_path) << html;
    const int chromium_runs = 3;
    const std::string uri = "file://" + html_path.string();
    std::vector<std::string> bare_argv{"chromium", "--headless", "--disable-gpu"};
    // Chromium refuses to start as root with its sandbox on.
    if (env.running_as_root) bare_argv.push_back("--no-sandbox");
    bare_argv.push_back("--print-to-pdf=" + (work / "bare.pdf").string());
    bare_argv.push_back(uri);
    Figure bare = measure(chromium_runs, [&] { (void)platform::run_child(bare_argv); });
    const auto out = cups.dir() / "out.pdf";
    // env was given the address of chosen, so the path can be added after env is built, but it has
    // to be there before the first export.
    chosen.add(out.string());
    shell::Json call{{"args", {{"html", html}, {"outputPath", out.string()}}}};
    std::vector<shell::RepeatedKey> none;
    Figure exported = measure(chromium_runs, [&] {
        auto r = print::export_pdf_document(env, {call, none, "export_pdf_document"});
        if (!r) std::fprintf(stderr, "export failed: %s\n", r.error().c_str());
    });
    print_line("bare chromium --print-to-pdf (3 runs)", bare);
    print_line("export_pdf_document (3 runs)", exported);
    // A ratio of medians from the same run: 1500 ms against 1000 ms prints 1.50, half as much
    // again as bare Chromium.
    std::printf("export / bare (median): %.2f\n", exported.median_ms / bare.median_ms);

    std::string ticket(4096, '\0');
    // The bytes run 7, 38, 69 and so on. As 31 is odd, every 256 bytes contain each byte value
    // once, zeros included, so the ticket is binary data and travels as base64.
    for (std::size_t i = 0; i < ticket.size(); ++i) ticket[i] = static_cast<char>(i * 31 + 7);
    shell::Json raw{
        {"args",
         {{"printerName", testing::PrivateCups::kQueue}, {"dataBase64", platform::base64_encode(ticket)}}}};
    std::size_t sent = 0;
    Figure escpos = measure(20, [&] {
        auto r = print::escpos_print_raw(*printing, {raw, none, "escpos_print_raw"});
        if (!r) std::fprintf(stderr, "raw print failed: %s\n", r.error().c_str());
        // Counts attempts, not successes, so a failed print shows as a gap between the two numbers
        // printed below.
        ++sent;
    });
    print_line("escpos_print_raw, 4 KB ticket (20 runs)", escpos);
    // The timed part ends when the command returns; arrival at the printer is checked here,
    // waiting at most 60 seconds for the expected number of tickets.
    auto jobs = printer.wait_for(sent, std::chrono::seconds(60));
    std::printf("tickets delivered: %zu of %zu\n", jobs.size(), sent);

    Figure listing = measure(50, [&] { (void)print::list_printers(*printing); });
    print_line("list_printers, one queue (50 runs)", listing);
    return 0;
}
