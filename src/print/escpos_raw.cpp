/*
 * Turns one record call into raw printer jobs. Arguments, payload, printer and queue are settled
 * in that order before the first job is created, so a fault in them prints nothing. The payload is
 * decoded once and the same bytes are sent for each copy.
 */
#include "print/escpos_raw.h"

#include <array>

#include "platform/text.h"
#include "print/printers.h"

namespace kestrova::print {
namespace {

// The order is a contract: read_escpos_raw_args picks values by position, so v[2] is copies and
// v[3] the payload.
constexpr std::array kFields{
    FieldSpec{"printerName", "printer_name", FieldKind::OptionalText},
    FieldSpec{"jobName", "job_name", FieldKind::OptionalText},
    FieldSpec{"copies", "", FieldKind::OptionalU32},
    FieldSpec{"dataBase64", "data_base64", FieldKind::Text},
};

// The lossy pass comes first because trimming needs valid UTF-8. The trimmed view points into a
// temporary, so it must be used within this one expression.
bool blank(const std::optional<std::string>& text) {
    return !text || platform::trim_unicode_space(platform::utf8_lossy(*text)).empty();
}

}  // namespace

Result<EscposRawArgs> read_escpos_raw_args(const RecordCall& call) {
    auto values = read_record(call, "args", "EscposRawArgs", kFields);
    if (!values) return fail(values.error());
    auto& v = values.value();
    return EscposRawArgs{std::move(v[0].text), std::move(v[1].text), v[2].number, std::move(*v[3].text)};
}

Result<shell::Json> escpos_print_raw(platform::Printing& printing, const RecordCall& call) {
    auto read = read_escpos_raw_args(call);
    if (!read) return fail(read.error());
    const EscposRawArgs& args = read.value();
    // Absent and 0 both mean one copy.
    const std::uint32_t copies = args.copies.value_or(0) == 0 ? 1 : *args.copies;

    auto data = decode_base64_strict(args.data_base64);
    if (!data) return fail("Invalid data_base64: " + data.error());

    std::string printer;
    if (!blank(args.printer_name)) {
        printer = *args.printer_name;
    } else {
        auto fallback = query_default_printer(printing);
        if (!fallback) return fail(fallback.error());
        if (!fallback.value()) return fail(kNoPrinterConfigured);
        printer = *fallback.value();
    }
    // Unlike the printer name, a blank job name never fails; it takes the fixed default.
    const std::string document = blank(args.job_name) ? kDefaultEscposJobName : *args.job_name;

    auto opened = printing.open_queue(printer);
    if (!opened) return fail(opened.error());
    // Copies already sent stay sent; the first failure stops the rest and
    // withdraws its own half-made job so nothing partial prints.
    for (std::uint32_t copy = 0; copy < copies; ++copy) {
        auto job = printing.create_job(printer, document);
        if (!job) return fail(job.error());
        Result<Unit> step = printing.start_document(printer, job.value(), document);
        // Each step runs only if the one before succeeded, so step ends up holding the first
        // error.
        if (step) step = printing.write_data(data.value());
        if (step) step = printing.finish_document(printer);
        if (!step) {
            printing.cancel_job(printer, job.value());
            return fail(step.error());
        }
    }
    return shell::Json(nullptr);
}

}  // namespace kestrova::print
