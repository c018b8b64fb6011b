/*
 * Supplies the steps the HTML commands are built from: reading their records, cleaning names,
 * creating temporary files, deciding where a PDF may go and running Chromium. Names from the page
 * pass through one cleaner before they become part of a file name. Output paths are reduced to one
 * normal form, used both when a pick is recorded and when it is checked, so the two compare as
 * plain strings. Rendering tries programs in turn, each with its own profile folder.
 */
#include "print/print_files.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "platform/os_error.h"
#include "platform/text.h"

namespace kestrova::print {
namespace {

// Read by position in read_silent_print_args: reordering entries here means changing the v[]
// indexes there.
constexpr std::array kSilentFields{
    FieldSpec{"html", "", FieldKind::Text},
    FieldSpec{"job_name", "", FieldKind::OptionalText},
    FieldSpec{"printer_name", "", FieldKind::OptionalText},
    FieldSpec{"copies", "", FieldKind::OptionalU32},
};

// Position matters here too, for read_document_pdf_args.
constexpr std::array kPdfFields{
    FieldSpec{"html", "", FieldKind::Text},
    FieldSpec{"file_name", "fileName", FieldKind::OptionalText},
    FieldSpec{"output_path", "outputPath", FieldKind::OptionalText},
    FieldSpec{"allow_fallback_downloads", "allowFallbackDownloads", FieldKind::OptionalBool},
};

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Code points of valid UTF-8 (the input has been through utf8_lossy).
std::vector<std::uint32_t> code_points(const std::string& text) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length and its low bits start the value. For C3 A9, n is 2 and
        // cp starts as 3; the next byte adds 0x29, giving 3 * 64 + 0x29 = 0xE9. Invalid input
        // would be misread, hence the lossy pass in the caller.
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

// Keeps ASCII letters and digits, turns '-', '_' and white space into '_', and drops the rest:
// "Nota 7/B" with lower set gives "nota_7b". As '/' and '.' cannot survive, the result cannot lead
// out of a folder. The limit counts kept characters, not those read, and the fallback steps in
// when nothing is left.
std::string clean(const std::string& input, bool lower, std::size_t max, const char* fallback) {
    std::string out;
    std::size_t kept = 0;
    for (std::uint32_t c : code_points(platform::utf8_lossy(input))) {
        if (kept == max) break;
        char mapped = 0;
        if (c >= 'A' && c <= 'Z')
            mapped = lower ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            mapped = static_cast<char>(c);
        else if (c == '-' || c == '_' || is_white_space(c))
            mapped = '_';
        if (!mapped) continue;
        out += mapped;
        ++kept;
    }
    return out.empty() ? fallback : out;
}

// Keeps error texts valid UTF-8 whatever bytes a program path holds.
std::string lossy_path(const std::string& path) { return platform::utf8_lossy(path); }

}  // namespace

Result<SilentPrintArgs> read_silent_print_args(const RecordCall& call) {
    auto values = read_record(call, "args", "SilentPrintArgs", kSilentFields);
    if (!values) return fail(values.error());
    auto& v = values.value();
    return SilentPrintArgs{std::move(*v[0].text), std::move(v[1].text), std::move(v[2].text), v[3].number};
}

Result<DocumentPdfArgs> read_document_pdf_args(const RecordCall& call) {
    auto values = read_record(call, "args", "DocumentPdfArgs", kPdfFields);
    if (!values) return fail(values.error());
    auto& v = values.value();
    return DocumentPdfArgs{std::move(*v[0].text), std::move(v[1].text), std::move(v[2].text), v[3].flag};
}

std::string sanitize_job_name(const std::optional<std::string>& name) {
    return clean(name.value_or("kestrova"), true, 40, "kestrova");
}

// Strips the suffix before cleaning, which would otherwise drop the dot and leave "notapdf".
// Repeats go too: "nota.pdf.pdf" ends as "nota", and ".pdf" alone ends as the fallback.
std::string sanitize_pdf_file_name(const std::optional<std::string>& name) {
    std::string text = name.value_or("comprovante");
    while (text.size() >= 4 && text.compare(text.size() - 4, 4, ".pdf") == 0) text.resize(text.size() - 4);
    return clean(text, false, 72, "comprovante");
}

std::uint64_t now_ms() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    // A clock set before 1970 gives 0 rather than wrapping to a huge number.
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

Result<std::string> write_temp_print_file(const std::string& folder, const std::string& ext,
                                          const std::string& content, const std::optional<std::string>& job) {
    return write_temp_print_file_at(folder, ext, content, job, now_ms());
}

Result<std::string> write_temp_print_file_at(const std::string& folder, const std::string& ext,
                                             const std::string& content,
                                             const std::optional<std::string>& job, std::uint64_t ms) {
    const std::string stem = folder + "/kspdv_print_" + sanitize_job_name(job) + "_" + std::to_string(ms);
    int fd = -1;
    std::string path;
    // With job "nota", ms 5 and ext "pdf" the tries are "kspdv_print_nota_5.pdf", then
    // "kspdv_print_nota_5_1.pdf", and so on up to "_1000".
    for (int n = 0; fd < 0; ++n) {
        path = stem + (n == 0 ? "" : "_" + std::to_string(n)) + "." + ext;
        // O_EXCL makes the test and the creation one step, so two workers with the same name and
        // millisecond cannot share a file: the loser gets EEXIST and moves on.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || n >= 1000))
            return fail("temp write failed: " + platform::os_error_text(errno));
    }
    if (int err = platform::write_all(fd, content)) {
        ::close(fd);
        ::unlink(path.c_str());
        return fail("temp write failed: " + platform::os_error_text(err));
    }
    // close can report a write error that came late, so its result counts as well.
    if (::close(fd) != 0) {
        // Saved first, since unlink may overwrite errno.
        int err = errno;
        ::unlink(path.c_str());
        return fail("temp write failed: " + platform::os_error_text(err));
    }
    return path;
}

// "/home/a/nota.txt" and "/home/a/nota" both give "/home/a/nota.pdf", while "nota.PDF" stays as it
// is. Applying it to its own result changes nothing, which lets a recorded path match when the
// page sends it back.
std::optional<std::string> chosen_pdf_path_form(const std::string& text) {
    namespace fs = std::filesystem;
    std::string trimmed(platform::trim_unicode_space(platform::utf8_lossy(text)));
    if (trimmed.empty()) return std::nullopt;
    fs::path p(trimmed);
    std::string ext = p.extension().string();
    bool is_pdf = ext.size() == 4 && g_ascii_strcasecmp(ext.c_str(), ".pdf") == 0;
    if (!is_pdf && p.has_filename()) p.replace_extension("pdf");
    return p.string();
}

Result<std::string> prepare_chosen_pdf_path(const std::string& text) {
    auto form = chosen_pdf_path_form(text);
    if (!form) return fail("Nenhum local foi escolhido para salvar o PDF.");
    std::filesystem::path p(*form);
    // A bare file name or one directly under the root has no folder to create.
    if (p.has_parent_path() && p.parent_path() != p.root_path()) {
        auto made = platform::create_dir_all(p.parent_path().string());
        if (!made) return fail("Não foi possível criar a pasta escolhida para o PDF: " + made.error());
    }
    return *form;
}

Result<std::string> resolve_pdf_output_path(const PrintEnv& env,
                                            const std::optional<std::string>& output_path,
                                            const std::string& base_name, bool allow_fallback) {
    if (output_path) {
        // A blank path counts as none and falls through to the fallback.
        if (auto form = chosen_pdf_path_form(*output_path)) {
            // Only where the user said, in the save dialog of this run: a path
            // sent by the page alone could overwrite any file we may write.
            if (!env.chosen || !env.chosen->contains(*form)) return fail(kNoOutputChosen);
            return prepare_chosen_pdf_path(*output_path);
        }
    }
    if (!allow_fallback) return fail(kNoOutputChosen);
    const std::string folder = env.downloads.value_or(env.temp) + "/" + kReceiptsFolder;
    auto made = platform::create_dir_all(folder);
    if (!made) return fail("Não foi possível criar a pasta de comprovantes: " + made.error());
    // The clock reading keeps exports with the same base name apart, unless they fall in the same
    // millisecond.
    return folder + "/" + base_name + "_" + std::to_string(now_ms()) + ".pdf";
}

std::vector<std::string> chromium_arguments(const std::string& program, const std::string& html_path,
                                            const std::string& pdf_path, const std::string& profile_dir,
                                            bool running_as_root) {
    std::vector<std::string> argv{program,
                                  "--headless",
                                  "--disable-gpu",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--no-pdf-header-footer",
                                  "--user-data-dir=" + profile_dir};
    // Chromium refuses to start as root with its sandbox on.
    if (running_as_root) argv.emplace_back("--no-sandbox");
    argv.push_back("--print-to-pdf=" + pdf_path);
    // A URI is needed because characters such as '#' or '%' in a bare path would be read as URL
    // syntax. The call returns null for a path that is not absolute, and the plain prefix is used
    // then.
    gchar* uri = g_filename_to_uri(html_path.c_str(), nullptr, nullptr);
    argv.push_back(uri ? uri : "file://" + html_path);
    g_free(uri);
    return argv;
}

Result<Unit> render_pdf_with_chromium(const PrintEnv& env, const std::string& program,
                                      const std::string& html_path, const std::string& pdf_path) {
    std::string profile_template = env.temp + "/kspdv_chromium_XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the returned pointer
    // points into profile_template.
    char* profile = ::mkdtemp(profile_template.data());
    if (!profile)
        return fail("Chromium spawn failed (" + lossy_path(program) + "): " + platform::os_error_text(errno));
    std::string profile_dir = profile;
    auto exit =
        env.run_child(chromium_arguments(program, html_path, pdf_path, profile_dir, env.running_as_root));
    std::error_code ignored;
    // Runs whether or not the child succeeded. Errors are ignored so that a leftover folder cannot
    // fail a good render.
    std::filesystem::remove_all(profile_dir, ignored);
    if (!exit) return fail("Chromium spawn failed (" + lossy_path(program) + "): " + exit.error());
    const platform::ChildExit& e = exit.value();
    if (e.signaled || e.code != 0)
        return fail("Chromium failed (" + lossy_path(program) + "). status=" + platform::status_text(e) +
                    ", stderr=" + platform::utf8_lossy(e.err));
    return Unit{};
}

// Failures of earlier candidates stay in last_failure even when a later one succeeds, so callers
// must test succeeded first. With no usable candidate both stay unset, and callers supply
// kChromiumMissing.
RenderOutcome render_with_candidates(const PrintEnv& env, const std::string& html_path,
                                     const std::string& pdf_path) {
    RenderOutcome outcome;
    for (const auto& program : env.chromium_candidates()) {
        if (program.empty()) continue;
        auto r = render_pdf_with_chromium(env, program, html_path, pdf_path);
        if (r) {
            outcome.succeeded = true;
            return outcome;
        }
        outcome.last_failure = r.error();
    }
    return outcome;
}

}  // namespace kestrova::print
