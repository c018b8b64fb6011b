/*
 * Adapts the print commands to the two call shapes and settles which error wins when several
 * apply. Commands that need printers fail with one fixed text when env.printing is null; the PDF
 * commands pass straight through, since they need no printer. Where arguments exist they are read
 * before that test, so a bad argument gives the same error with or without printing.
 */
#include "print/commands.h"

#include "print/escpos_raw.h"
#include "print/pdf_commands.h"
#include "print/print_files.h"
#include "print/printers.h"
#include "shell/args.h"

namespace kestrova::print {
namespace {

constexpr const char* kNoPrinting = "printing is not available";

}  // namespace

Result<shell::Json> list_printers_command(const PrintEnv& env, const shell::Json&, std::string_view) {
    if (!env.printing) return fail(kNoPrinting);
    return list_printers(*env.printing);
}

Result<shell::Json> get_default_printer_command(const PrintEnv& env, const shell::Json&, std::string_view) {
    if (!env.printing) return fail(kNoPrinting);
    return get_default_printer(*env.printing);
}

Result<shell::Json> set_default_printer_command(const PrintEnv& env, const shell::Json& args,
                                                std::string_view command) {
    // Only the error matters here: the name itself is dropped, and set_default_printer gets the
    // full args to read again.
    auto name = shell::args::string(args, command, "printerName");
    if (!name) return fail(name.error());
    if (!env.printing) return fail(kNoPrinting);
    return set_default_printer(*env.printing, args, command);
}

Result<shell::Json> escpos_print_raw_command(const PrintEnv& env, const RecordCall& call) {
    // Argument faults come first, as they do with printing available.
    auto args = read_escpos_raw_args(call);
    if (!args) return fail(args.error());
    if (!env.printing) return fail(kNoPrinting);
    return escpos_print_raw(*env.printing, call);
}

Result<shell::Json> select_pdf_output_path_command(const PrintEnv& env, const shell::Json& args,
                                                   std::string_view command) {
    return select_pdf_output_path(env, args, command);
}

Result<shell::Json> export_pdf_document_command(const PrintEnv& env, const RecordCall& call) {
    return export_pdf_document(env, call);
}

Result<shell::Json> reveal_pdf_in_folder_command(const PrintEnv& env, const shell::Json& args,
                                                 std::string_view command) {
    return reveal_pdf_in_folder(env, args, command);
}

Result<shell::Json> silent_print_html_command(const PrintEnv& env, const RecordCall& call) {
    // A trial read for its error alone; silent_print_html repeats it from the same call.
    auto args = read_silent_print_args(call);
    if (!args) return fail(args.error());
    // Must stay ahead of the call below, because silent_print_html dereferences env.printing
    // without a test of its own.
    if (!env.printing) return fail(kNoPrinting);
    return silent_print_html(env, call);
}

}  // namespace kestrova::print
