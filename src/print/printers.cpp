/*
 * Answers the page's printer requests by asking the platform's printing object and shaping what
 * comes back into JSON. Names read from the system are made valid UTF-8 and trimmed before they
 * are compared or returned, and a blank one counts as no printer. A platform error is handed on
 * with its own text, so "no default" and "could not ask" stay distinct.
 */
#include "print/printers.h"

#include <algorithm>

#include "platform/text.h"
#include "shell/args.h"

namespace kestrova::print {

void sort_printers(std::vector<PrinterInfo>& printers) {
    std::stable_sort(printers.begin(), printers.end(), [](const PrinterInfo& a, const PrinterInfo& b) {
        // When the flags differ, a's own flag decides: true puts a first, false puts b first.
        // Names are compared only between records with equal flags.
        if (a.is_default != b.is_default) return a.is_default;
        // std::string compares as unsigned char: UTF-8 byte order.
        return a.name < b.name;
    });
}

Result<std::optional<std::string>> query_default_printer(platform::Printing& printing) {
    auto name = printing.default_destination();
    if (!name) return fail(name.error());
    if (!name.value()) return std::optional<std::string>{};
    std::string trimmed(platform::trim_unicode_space(platform::utf8_lossy(*name.value())));
    if (trimmed.empty()) return std::optional<std::string>{};
    return std::optional<std::string>(trimmed);
}

Result<shell::Json> list_printers(platform::Printing& printing) {
    auto dests = printing.destinations();
    if (!dests) return fail(dests.error());
    std::vector<PrinterInfo> printers;
    for (const auto& d : dests.value()) {
        std::string name(platform::trim_unicode_space(platform::utf8_lossy(d.name)));
        // A name that trims to nothing is left out, even for the default destination; this keeps
        // PrinterInfo::name non-empty.
        if (name.empty()) continue;
        printers.push_back({std::move(name), d.is_default});
    }
    sort_printers(printers);
    shell::Json out = shell::Json::array();
    for (const auto& p : printers) {
        shell::Json record = shell::Json::object();
        record["name"] = p.name;
        record["is_default"] = p.is_default;
        out.push_back(std::move(record));
    }
    return out;
}

Result<shell::Json> get_default_printer(platform::Printing& printing) {
    auto name = query_default_printer(printing);
    if (!name) return fail(name.error());
    // Having no default is a successful answer, null, not an error.
    if (!name.value()) return shell::Json(nullptr);
    return shell::Json(*name.value());
}

Result<shell::Json> set_default_printer(platform::Printing& printing, const shell::Json& args,
                                        std::string_view command) {
    auto name = shell::args::string(args, command, "printerName");
    if (!name) return fail(name.error());
    auto done = printing.set_default(name.value());
    if (!done) return fail(done.error());
    return shell::Json(nullptr);
}

}  // namespace kestrova::print
