#pragma once
// The PDF and silent-print commands: select_pdf_output_path (the save
// dialog), export_pdf_document (HTML to a PDF file through Chromium),
// reveal_pdf_in_folder (the file manager) and silent_print_html (HTML to a
// temporary PDF, then to a printer through CUPS). The HTML is never logged.
#include "print/env.h"
#include "print/records.h"

namespace kestrova::print {

inline constexpr const char* kSaveDialogTitle = "Escolha onde salvar o comprovante em PDF 80mm";

Result<shell::Json> select_pdf_output_path(const PrintEnv& env, const shell::Json& args,
                                           std::string_view command);
Result<shell::Json> export_pdf_document(const PrintEnv& env, const RecordCall& call);
Result<shell::Json> reveal_pdf_in_folder(const PrintEnv& env, const shell::Json& args,
                                         std::string_view command);
Result<shell::Json> silent_print_html(const PrintEnv& env, const RecordCall& call);

}  // namespace kestrova::print
