#pragma once
// The print-file toolkit of the HTML commands: their argument records, the
// two name cleaners, temporary print files, where an exported PDF goes, and
// the Chromium run that turns an HTML file into a PDF. Plain blocking
// functions for the command workers; nothing here keeps state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "print/env.h"
#include "print/records.h"

namespace kestrova::print {

struct SilentPrintArgs {
    std::string html;
    std::optional<std::string> job_name;
    std::optional<std::string> printer_name;
    std::optional<std::uint32_t> copies;
};

struct DocumentPdfArgs {
    std::string html;
    std::optional<std::string> file_name;
    std::optional<std::string> output_path;
    std::optional<bool> allow_fallback_downloads;
};

Result<SilentPrintArgs> read_silent_print_args(const RecordCall& call);
Result<DocumentPdfArgs> read_document_pdf_args(const RecordCall& call);

std::string sanitize_job_name(const std::optional<std::string>& name);       // 1 to 40 characters
std::string sanitize_pdf_file_name(const std::optional<std::string>& name);  // 1 to 72 characters

std::uint64_t now_ms();

// Creates "<folder>/kspdv_print_<job>_<ms>.<ext>" afresh (owner-only, never
// through a link, never over an existing file: "_<n>" goes before the
// extension when the name is taken) and writes content into it.
// "temp write failed: <description>".
Result<std::string> write_temp_print_file(const std::string& folder, const std::string& ext,
                                          const std::string& content, const std::optional<std::string>& job);
// The same at a given clock reading.
Result<std::string> write_temp_print_file_at(const std::string& folder, const std::string& ext,
                                             const std::string& content,
                                             const std::optional<std::string>& job, std::uint64_t ms);

// Trims, forces the extension pdf (any letter case kept), creates missing
// parent folders. Never removes anything.
Result<std::string> prepare_chosen_pdf_path(const std::string& text);
// The same path prepare_chosen_pdf_path would answer, without touching the
// disk; nothing when the text is blank.
std::optional<std::string> chosen_pdf_path_form(const std::string& text);

// An output path the user chose in this run, else the receipts folder when
// the fallback is allowed, else the not-chosen text.
Result<std::string> resolve_pdf_output_path(const PrintEnv& env,
                                            const std::optional<std::string>& output_path,
                                            const std::string& base_name, bool allow_fallback);

// The argument list of one Chromium run (profile: a fresh folder).
std::vector<std::string> chromium_arguments(const std::string& program, const std::string& html_path,
                                            const std::string& pdf_path, const std::string& profile_dir,
                                            bool running_as_root);

// One Chromium run with a throw-away profile folder (removed afterwards).
// "Chromium spawn failed (<p>): <description>" or
// "Chromium failed (<p>). status=<Some(n)|signal n>, stderr=<text>".
// An exit 0 without a file counts as success here; callers look at the file.
Result<Unit> render_pdf_with_chromium(const PrintEnv& env, const std::string& program,
                                      const std::string& html_path, const std::string& pdf_path);

// Tries the candidates in order; the first success ends. The last failure
// text, or none when a run succeeded.
struct RenderOutcome {
    bool succeeded = false;
    std::optional<std::string> last_failure;
};
RenderOutcome render_with_candidates(const PrintEnv& env, const std::string& html_path,
                                     const std::string& pdf_path);

inline constexpr const char* kReceiptsFolder = "Kestrova Comprovantes";
inline constexpr const char* kNoOutputChosen = "Escolha onde salvar o PDF antes de gerar o arquivo.";
inline constexpr const char* kChromiumMissing = "Chromium não está disponível para gerar o PDF.";

}  // namespace kestrova::print
