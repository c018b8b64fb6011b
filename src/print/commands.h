#pragma once
// The eight print and PDF commands in the two shapes the dispatcher joins:
// commands that read plain keys, and commands that read a record under
// "args". Each runs on a worker of the runtime and blocks it while CUPS,
// Chromium or the save dialog works.
#include "print/env.h"
#include "print/records.h"

namespace kestrova::print {

using PlainCommand = Result<shell::Json> (*)(const PrintEnv& env, const shell::Json& args,
                                             std::string_view command);
using RecordCommand = Result<shell::Json> (*)(const PrintEnv& env, const RecordCall& call);

Result<shell::Json> list_printers_command(const PrintEnv& env, const shell::Json& args,
                                          std::string_view command);
Result<shell::Json> get_default_printer_command(const PrintEnv& env, const shell::Json& args,
                                                std::string_view command);
Result<shell::Json> set_default_printer_command(const PrintEnv& env, const shell::Json& args,
                                                std::string_view command);
Result<shell::Json> escpos_print_raw_command(const PrintEnv& env, const RecordCall& call);
Result<shell::Json> select_pdf_output_path_command(const PrintEnv& env, const shell::Json& args,
                                                   std::string_view command);
Result<shell::Json> export_pdf_document_command(const PrintEnv& env, const RecordCall& call);
Result<shell::Json> reveal_pdf_in_folder_command(const PrintEnv& env, const shell::Json& args,
                                                 std::string_view command);
Result<shell::Json> silent_print_html_command(const PrintEnv& env, const RecordCall& call);

}  // namespace kestrova::print
