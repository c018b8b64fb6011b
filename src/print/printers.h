#pragma once
// The printer commands: list_printers, get_default_printer,
// set_default_printer, and the default-printer query that escpos_print_raw
// and silent_print_html use when no printer is named. Every answer comes
// from CUPS at the moment of the call; nothing is cached here.
#include <optional>
#include <string>
#include <vector>

#include "platform/printing.h"
#include "print/records.h"

namespace kestrova::print {

struct PrinterInfo {
    std::string name;  // trimmed, never empty
    bool is_default = false;
};

// Defaults first, then names byte by byte (UTF-8), equal records in their
// given order.
void sort_printers(std::vector<PrinterInfo>& printers);

// A name (trimmed, non-empty), none, or the error text.
Result<std::optional<std::string>> query_default_printer(platform::Printing& printing);

Result<shell::Json> list_printers(platform::Printing& printing);
Result<shell::Json> get_default_printer(platform::Printing& printing);
Result<shell::Json> set_default_printer(platform::Printing& printing, const shell::Json& args,
                                        std::string_view command);

}  // namespace kestrova::print
