// Cost of answering a request from the embedded table: the lookup, the
// Brotli decompression and the whole answer of the scheme (with nonces and
// policy for HTML), over every asset and for the largest ones. Prints
// figures; fails nothing. Run: build/bench/asset_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_context.h"
#include "shell/scheme.h"

using namespace kestrova;
using Clock = std::chrono::steady_clock;

namespace {

// Times every call of f on its own and returns the middle sample, so that one slow run, such as a
// first one with cold caches, does not pull the figure up as it would a mean. runs must be at
// least 1, because the result is read at index runs / 2: with 5 runs that is index 2, the third
// smallest.
template <typename F>
double median_ns(int runs, F&& f) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    // Only the middle element has to land in its sorted place, so a full sort is not needed.
    std::nth_element(samples.begin(), samples.begin() + runs / 2, samples.end());
    return samples[static_cast<std::size_t>(runs / 2)];
}

// Results are added here because a volatile write may not be dropped; without it the optimiser
// could remove a lookup whose result nobody uses.
volatile std::size_t sink = 0;

}  // namespace

int main() {
    const shell::EmbeddedAssets& assets = shell::generated_embedded_assets();
    const app::AppContext ctx = app::build_app_context(assets);
    const shell::AssetServer server{&assets, ctx.config.csp, nullptr};
    const auto& entries = assets.table.entries;

    std::size_t compressed = 0, original = 0;
    for (const auto& e : entries) {
        compressed += e.size;
        original += e.original_size;
    }
    // The percentage is guarded because an empty table would otherwise divide by zero.
    std::printf("assets: %zu files, %zu bytes compressed, %zu bytes decompressed (%.1f %%)\n", entries.size(),
                compressed, original, original ? 100.0 * compressed / original : 0.0);

    // Lookup alone: every key, many rounds.
    constexpr int kRounds = 2000;
    auto t0 = Clock::now();
    for (int r = 0; r < kRounds; ++r)
        for (const auto& e : entries) sink = sink + (assets.table.find(e.path) != nullptr);
    // One lookup is short beside the cost of reading the clock, so the whole loop is timed and
    // divided: 100 keys would give 2000 x 100 = 200000 lookups. The loop and the addition to sink
    // are part of the figure.
    double lookup_ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() /
                       (static_cast<double>(kRounds) * static_cast<double>(entries.size()));
    std::printf("lookup: %.1f ns per key (mean over %d rounds of every key)\n", lookup_ns, kRounds);

    // One request of every asset, as a page load that fetched them all would.
    double all_decompress = 0, all_serve = 0;
    for (const auto& e : entries) {
        // The totals are sums of per-asset medians, not the time of one pass over the table. The
        // paths come from the table itself, so the results are dereferenced directly.
        all_decompress += median_ns(5, [&] { sink = sink + assets.table.get(e.path)->size(); });
        all_serve += median_ns(5, [&] { sink = sink + server.serve(e.path)->body.size(); });
    }
    std::printf("every asset once: %.2f ms decompressing, %.2f ms answering (lookup, decompress, nonces, policy)\n",
                all_decompress / 1e6, all_serve / 1e6);

    std::vector<const shell::AssetEntry*> largest;
    for (const auto& e : entries) largest.push_back(&e);
    std::sort(largest.begin(), largest.end(),
              [](auto* a, auto* b) { return a->original_size > b->original_size; });
    // Without the min, a table of fewer than six assets would make resize append null pointers,
    // which the loop below would dereference.
    largest.resize(std::min<std::size_t>(largest.size(), 6));
    std::printf("%-48s %10s %10s %10s %9s\n", "largest assets", "stored", "original", "ms", "MB/s");
    for (const auto* e : largest) {
        double ns = median_ns(21, [&] { sink = sink + assets.table.get(e->path)->size(); });
        // The path is printed with an explicit length, since a view need not end in a null. The
        // rate is bytes per second over a million: 2000000 bytes in 4 ms print as 500.0 MB/s.
        std::printf("%-48.*s %10zu %10zu %10.3f %9.1f\n", static_cast<int>(e->path.size()), e->path.data(), e->size,
                    e->original_size, ns / 1e6, e->original_size / (ns / 1e9) / 1e6);
    }
    double index_ns = median_ns(101, [&] { sink = sink + server.serve("/index.html")->body.size(); });
    double route_ns = median_ns(101, [&] { sink = sink + server.serve("/vendas")->body.size(); });
    std::printf("start page answer: %.3f ms; a route answered with the start page: %.3f ms\n", index_ns / 1e6,
                route_ns / 1e6);
    return 0;
}
