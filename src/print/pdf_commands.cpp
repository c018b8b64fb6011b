/*
 * Carries out the save dialog, PDF export, file manager and silent print commands. The dialog
 * command records the path it returns in env.chosen, and the export accepts an output path only if
 * it is recorded there. Both HTML commands write the page to a temporary file, let Chromium render
 * it, and then look at the result themselves, because exit code 0 does not prove a PDF was
 * written.
 */
#include "print/pdf_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/text.h"
#include "print/escpos_raw.h"
#include "print/print_files.h"
#include "print/printers.h"
#include "shell/args.h"

namespace kestrova::print {
namespace {

// Removes a file of ours on every way out of a command.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // A copy would unlink the file while the other object still relies on it.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

constexpr char kPdfNotSaved[] = "Não foi possível gravar o PDF no local escolhido: ";

}  // namespace

Result<shell::Json> select_pdf_output_path(const PrintEnv& env, const shell::Json& args,
                                           std::string_view command) {
    auto name = shell::args::string(args, command, "fileName");
    if (!name) return fail(name.error());
    platform::SaveRequest request;
    request.title = kSaveDialogTitle;
    // The cleaner strips a trailing ".pdf", so the extension appears once: "nota.pdf" becomes
    // "nota", then "nota.pdf" again.
    request.default_path = sanitize_pdf_file_name(name.value()) + ".pdf";
    request.filters = {{"PDF", {"pdf"}}};
    if (!env.dialogs) return fail("Não foi possível ler o local escolhido para salvar o PDF.");
    auto picked = env.dialogs->save(request);
    // No pick is an ordinary outcome and answers null; only a pick with an empty path is an error.
    if (!picked) return shell::Json(nullptr);
    if (picked->empty()) return fail("Não foi possível ler o local escolhido para salvar o PDF.");
    auto prepared = prepare_chosen_pdf_path(*picked);
    if (!prepared) return fail(prepared.error());
    // Records the prepared form, the same string the page receives. A pick of "/home/a/nota" is
    // stored as "/home/a/nota.pdf", which export_pdf_document can later match exactly.
    if (env.chosen) env.chosen->add(prepared.value());
    return shell::Json(prepared.value());
}

Result<shell::Json> export_pdf_document(const PrintEnv& env, const RecordCall& call) {
    auto read = read_document_pdf_args(call);
    if (!read) return fail(read.error());
    const DocumentPdfArgs& args = read.value();
    if (platform::trim_unicode_space(platform::utf8_lossy(args.html)).empty())
        return fail("O comprovante está vazio.");
    const std::string base = sanitize_pdf_file_name(args.file_name);

    // The base name serves as job name here, so the temporary file gets it lower-cased and cut to
    // 40 characters, while the PDF keeps its case and up to 72.
    auto html_path = write_temp_print_file(env.temp, "html", args.html, base);
    if (!html_path) return fail(html_path.error());
    TempFile html(html_path.value());

    auto pdf =
        resolve_pdf_output_path(env, args.output_path, base, args.allow_fallback_downloads.value_or(false));
    if (!pdf) return fail(pdf.error());
    const std::string& pdf_path = pdf.value();
    // Rendered under a temporary name beside the chosen one and put in
    // place only when whole: a receipt saved over an older one keeps the
    // older one until then, and a failed or killed run leaves nothing at
    // the chosen name.
    auto staged = platform::WholeFile::create_at(pdf_path);
    if (!staged) return fail(kPdfNotSaved + staged.error());
    staged.value().hand_to_writer();
    const std::string rendered = staged.value().temp_path();

    RenderOutcome outcome = render_with_candidates(env, html.path(), rendered);
    struct stat st;
    // lstat looks at the name itself, so a symbolic link there fails the regular-file test below
    // instead of being followed.
    if (outcome.succeeded && ::lstat(rendered.c_str(), &st) == 0) {
        if (st.st_size == 0 || !S_ISREG(st.st_mode)) return fail("O PDF gerado ficou vazio.");
        auto placed = staged.value().commit();
        if (!placed) return fail(kPdfNotSaved + placed.error());
        return shell::Json(pdf_path);
    }
    // Reached when no candidate succeeded, and also when one exited 0 but left no file. The text
    // is the last recorded failure, if there was one.
    return fail(outcome.last_failure.value_or(kChromiumMissing));
}

Result<shell::Json> reveal_pdf_in_folder(const PrintEnv& env, const shell::Json& args,
                                         std::string_view command) {
    auto path = shell::args::string(args, command, "path");
    if (!path) return fail(path.error());
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p(path.value());
    std::string ext = p.extension().string();
    // Setting bit 0x20 folds ASCII case: 'P' (0x50) becomes 'p' (0x70). The length test must come
    // first, as it makes the three indexes valid.
    bool pdf = ext.size() == 4 && (ext[1] | 0x20) == 'p' && (ext[2] | 0x20) == 'd' && (ext[3] | 0x20) == 'f';
    if (!pdf || !fs::is_regular_file(p, ec)) return fail("PDF não encontrado para anexar.");
    // A relative path is resolved against the working directory, so reveal gets an absolute one.
    fs::path absolute = fs::absolute(p, ec);
    if (ec) return fail("PDF não encontrado para anexar.");
    auto shown = env.reveal(absolute.string());
    if (!shown) return fail("Não foi possível abrir a pasta do PDF: " + shown.error());
    return shell::Json(nullptr);
}

// Needs a non-null env.printing, which silent_print_html_command checks. The printer is looked up
// only after rendering, so a missing default printer is reported late, with the PDF already made.
Result<shell::Json> silent_print_html(const PrintEnv& env, const RecordCall& call) {
    auto read = read_silent_print_args(call);
    if (!read) return fail(read.error());
    const SilentPrintArgs& args = read.value();
    const std::uint32_t copies = args.copies.value_or(0) == 0 ? 1 : *args.copies;

    auto html_path = write_temp_print_file(env.temp, "html", args.html, args.job_name);
    if (!html_path) return fail(html_path.error());
    TempFile html(html_path.value());
    // Reserved empty and owner-only, so nobody can put a link at the name
    // Chromium is about to write.
    auto pdf_path = write_temp_print_file(env.temp, "pdf", "", args.job_name);
    if (!pdf_path) return fail(pdf_path.error());
    TempFile pdf(pdf_path.value());

    RenderOutcome outcome = render_with_candidates(env, html.path(), pdf.path());
    if (!outcome.succeeded) return fail(outcome.last_failure.value_or(kChromiumMissing));
    struct stat st;
    // The file was created empty, so size 0 means Chromium wrote nothing into it despite its
    // success.
    if (::stat(pdf.path().c_str(), &st) != 0 || st.st_size == 0) return fail("O PDF gerado ficou vazio.");

    std::string printer;
    // Only an absent name asks for the default printer; a given one is used as it stands.
    if (args.printer_name) {
        printer = *args.printer_name;
    } else {
        auto fallback = query_default_printer(*env.printing);
        if (!fallback) return fail(fallback.error());
        if (!fallback.value()) return fail(kNoPrinterConfigured);
        printer = *fallback.value();
    }
    // Copies are left to print_file in a single call. The PDF is unlinked when this function
    // returns, so it must not be needed under this name afterwards.
    auto printed = env.printing->print_file(printer, pdf.path(), sanitize_job_name(args.job_name), copies);
    if (!printed) return fail(printed.error());
    return shell::Json(nullptr);
}

}  // namespace kestrova::print
