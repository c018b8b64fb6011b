// The HTML print commands over a fake browser, a fake printer layer and a
// fake save dialog: the two name cleaners, temporary files, where a PDF may
// be written, the Chromium argument list, every outcome of an export and of
// a silent print, and that no temporary file outlives a call.
#include "print/print_files.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "fake_printing.h"
#include "print/pdf_commands.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// A file that can't be opened reads as an empty string, so tests that care about existence check
// it separately.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Replaces earlier content and creates the file if needed, but not its folder, which must exist
// already.
void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp fills in the six X characters in place, so it needs a writable buffer rather
        // than a literal. The unique folder keeps tests that run side by side apart.
        std::string t = (fs::temp_directory_path() / "kspdv-test-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    // Removes whatever the test left, so leftovers have to be checked while the object is alive. A
    // copy would delete the same folder, so the object is held in place.
    ~TempDir() { fs::remove_all(path); }
};

// What each browser program does when run.
struct Browser {
    // SpawnFails means that the program did not start at all; the other two ran and may have
    // written a file first.
    enum Kind { SpawnFails, Exits, Signaled };
    Kind kind = Exits;
    // An exit status for Exits and a signal number for Signaled.
    int code = 0;
    // Absent means that no file is written, while an empty string writes a file of zero bytes; the
    // export treats the two differently.
    std::optional<std::string> pdf;  // written to the --print-to-pdf path
    std::string err;
};

class FakeBrowsers {
public:
    std::map<std::string, Browser> programs;
    // Each attempt is recorded before its outcome is decided, so failed starts count as runs.
    std::vector<std::vector<std::string>> runs;
    // The pages are read during the run because the temporary file is gone once the command
    // returns.
    std::vector<std::string> html_seen;

    Result<platform::ChildExit> run(const std::vector<std::string>& argv) {
        runs.push_back(argv);
        auto it = programs.find(argv[0]);
        // A program missing from the map behaves like one that can't be started, so an empty map
        // stands for a machine without a browser.
        if (it == programs.end() || it->second.kind == Browser::SpawnFails)
            return fail("No such file or directory (os error 2)");
        // Relies on the page's URI being the last argument, as chromium_arguments builds it.
        std::string pdf_path, uri = argv.back();
        // 15 is the length of "--print-to-pdf=", so the rest is the path; the 16 below does the
        // same for "--user-data-dir=".
        for (const auto& a : argv)
            if (a.rfind("--print-to-pdf=", 0) == 0) pdf_path = a.substr(15);
        // Undoes the percent encoding to get a real path back. The result is null for something
        // that is not a file URI, and g_free accepts null.
        gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (file) html_seen.push_back(read_file(file));
        g_free(file);
        for (const auto& a : argv) {
            if (a.rfind("--user-data-dir=", 0) == 0) {
                // The profile folder has to exist by the time the browser starts, not just be
                // named on the command line.
                EXPECT_TRUE(fs::is_directory(a.substr(16)));
            }
        }
        const Browser& b = it->second;
        // The file is written whatever the exit kind, so a row can describe a render that left
        // half a PDF and then failed.
        if (b.pdf) write_file(pdf_path, *b.pdf);
        platform::ChildExit exit;
        exit.signaled = b.kind == Browser::Signaled;
        exit.code = b.code;
        exit.err = b.err;
        return exit;
    }
};

// The save dialog is the one these commands use; the other overrides satisfy the interface and
// give neutral answers.
class FakeDialogs final : public platform::Dialogs {
public:
    // What the user picks. An empty optional is a cancelled dialog.
    std::optional<std::string> answer;
    std::vector<platform::SaveRequest> asked;
    void message(const platform::MessageRequest&) override {}
    bool confirm(const platform::ConfirmRequest&) override { return false; }
    std::optional<std::vector<std::string>> open(const platform::OpenRequest&) override {
        return std::nullopt;
    }
    std::optional<std::string> save(const platform::SaveRequest& r) override {
        asked.push_back(r);
        return answer;
    }
};

// The environment holds pointers to sibling members and lambdas that capture this, so a Fixture
// must stay where it was built. Copying or moving one would leave env pointing into the old
// object.
struct Fixture {
    // Two separate folders: the commands' temporary files go to one and the user's files to the
    // other, so a saved PDF does not count as a leftover.
    TempDir temp, home;
    FakeBrowsers browsers;
    FakePrinting cups;
    FakeDialogs dialogs;
    print::ChosenPaths chosen;
    std::vector<std::string> revealed;
    print::PrintEnv env;

    Fixture() {
        env.printing = &cups;
        env.dialogs = &dialogs;
        env.run_child = [this](const std::vector<std::string>& argv) { return browsers.run(argv); };
        env.reveal = [this](const std::string& p) -> Result<Unit> {
            revealed.push_back(p);
            return Unit{};
        };
        // Two candidates in a fixed order, so a test can make the first fail and see whether the
        // second is tried.
        env.chromium_candidates = [] { return std::vector<std::string>{"chromium", "/usr/bin/chromium"}; };
        env.temp = temp.path.string();
        // The folder is named but not created here, so a fallback export has to make it.
        env.downloads = (home.path / "Downloads").string();
        env.chosen = &chosen;
    }

    // Temporary files and browser profiles left in the temporary folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(temp.path)) out.push_back(e.path().filename().string());
        return out;
    }
};

const std::string kPdf = "%PDF-1.4 fake";

// ---- names ----

TEST(PrintNames, the_cleaners_map_keep_drop_and_cap_characters_by_their_rules) {
    // Both cleaners turn white space and "-" into "_" and drop other punctuation and non-ASCII
    // letters, falling back to a fixed word when nothing remains. The job name is lowered and
    // capped at 40. The PDF name keeps its case, is capped at 72 and first loses its ".pdf"
    // endings, so "a.pdf.pdf" gives "a" while "Recibo.PDF" keeps its letters.
    struct Case {
        std::optional<std::string> in;
        std::string job, pdf;
    } cases[] = {
        {std::nullopt, "kestrova", "comprovante"},
        {"", "kestrova", "comprovante"},
        {"Venda Nº 12/2024", "venda_n_122024", "Venda_N_122024"},
        {"venda_V-0012_80mm.pdf", "venda_v_0012_80mmpdf", "venda_V_0012_80mm"},
        {"a.pdf.pdf", "apdfpdf", "a"},
        {"Recibo.PDF", "recibopdf", "ReciboPDF"},
        {".pdf", "pdf", "comprovante"},
        {"...", "kestrova", "comprovante"},
        {"ÉÇÃ", "kestrova", "comprovante"},
        {" -_", "___", "___"},
        {"a\u00a0b\u3000c\u2028d\te", "a_b_c_d_e", "a_b_c_d_e"},
        {std::string(50, 'A'), std::string(40, 'a'), std::string(50, 'A')},
        {std::string(80, 'b'), std::string(40, 'b'), std::string(72, 'b')},
        // dropped characters do not count towards the cap
        {std::string(10, '.') + std::string(35, 'x'), std::string(35, 'x'), std::string(35, 'x')},
        {std::string("ab\xff", 3), "ab", "ab"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(print::sanitize_job_name(c.in), c.job) << c.in.value_or("<absent>");
        EXPECT_EQ(print::sanitize_pdf_file_name(c.in), c.pdf) << c.in.value_or("<absent>");
    }
}

TEST(TempPrintFile, is_owner_only_named_after_the_job_and_never_follows_or_replaces_what_is_there) {
    Fixture f;
    auto path = print::write_temp_print_file(f.env.temp, "html", "<p>olá</p>", "Venda 1");
    ASSERT_TRUE(path) << path.error();
    const std::string name = fs::path(path.value()).filename().string();
    // rfind with position 0 matches at the start or not at all, so it serves as a prefix test. The
    // rest of the name varies with the time.
    EXPECT_EQ(name.rfind("kspdv_print_venda_1_", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 5), ".html");
    EXPECT_EQ(read_file(path.value()), "<p>olá</p>");
    struct stat st;
    ASSERT_EQ(::stat(path.value().c_str(), &st), 0);
    // The mask drops the file type bits. The receipt may hold customer data, so group and others
    // get no access in a shared temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The name of that millisecond is taken twice over, the first by a link
    // to a file outside: the writer picks "_2" and the linked file is untouched.
    const fs::path victim = f.home.path / "victim";
    write_file(victim, "keep");
    // A writer that opened this name without insisting on a new file would follow the link and
    // overwrite "victim".
    fs::create_symlink(victim, f.temp.path / "kspdv_print_x_1700000000000.pdf");
    write_file(f.temp.path / "kspdv_print_x_1700000000000_1.pdf", "");
    // This variant takes the time as an argument, which makes the name predictable enough to
    // occupy beforehand.
    auto third = print::write_temp_print_file_at(f.env.temp, "pdf", "new", "x", 1700000000000);
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(third.value(), (f.temp.path / "kspdv_print_x_1700000000000_2.pdf").string());
    EXPECT_EQ(read_file(third.value()), "new");
    EXPECT_EQ(read_file(victim), "keep");

    // The temporary folder itself is not created on demand; the system's reason follows the "temp
    // write failed: " prefix.
    auto missing = print::write_temp_print_file((f.temp.path / "none").string(), "html", "x", std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "temp write failed: No such file or directory (os error 2)");
}

TEST(PdfPaths, a_chosen_path_is_trimmed_given_the_pdf_extension_and_its_folders_made) {
    Fixture f;
    const std::string base = f.home.path.string();
    struct Case {
        // A missing extension is added and a different one replaced, so "recibo.txt" becomes
        // "recibo.pdf". An existing ".PDF" is left as typed, and blanks inside the path survive.
        std::string in, out;
    } cases[] = {
        {"  " + base + "/Recibos/venda  ", base + "/Recibos/venda.pdf"},
        {base + "/a/recibo.txt", base + "/a/recibo.pdf"},
        {base + "/b/recibo.PDF", base + "/b/recibo.PDF"},
        {base + "/c d/recibo", base + "/c d/recibo.pdf"},
    };
    for (const auto& c : cases) {
        auto r = print::prepare_chosen_pdf_path(c.in);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(r.value(), c.out);
        EXPECT_TRUE(fs::is_directory(fs::path(c.out).parent_path()));
    }
    // A path of blanks counts as no choice and gets its own text, before a folder is made.
    EXPECT_EQ(print::prepare_chosen_pdf_path(" \t ").error(),
              "Nenhum local foi escolhido para salvar o PDF.");
    // A plain file stands where a folder is needed, so creating the folders fails with error 20
    // and the reason is passed on.
    write_file(f.home.path / "file", "");
    EXPECT_EQ(print::prepare_chosen_pdf_path(base + "/file/x/recibo").error(),
              "Não foi possível criar a pasta escolhida para o PDF: Not a directory (os error 20)");
}

TEST(PdfPaths, only_a_path_chosen_in_this_run_or_the_receipts_folder_is_written) {
    Fixture f;
    const std::string chosen = (f.home.path / "Escolhida" / "venda.pdf").string();
    // Stands for a choice made earlier in the save dialog, which is what permits writing there.
    f.chosen.add(chosen);
    const std::string receipts = *f.env.downloads + "/Kestrova Comprovantes/";
    struct Case {
        const char* name;
        std::optional<std::string> output;
        bool fallback;
        // A prefix is enough for the fallback rows, whose file names end in a part that changes
        // from run to run.
        std::string expect;  // a prefix of the answer, or the error
        bool ok;
    } cases[] = {
        {"chosen path", chosen, false, chosen, true},
        {"chosen path typed without extension", (f.home.path / "Escolhida" / "venda").string(), false, chosen,
         true},
        {"a path not chosen", (f.home.path / "Outra" / "x.pdf").string(), true, print::kNoOutputChosen,
         false},
        {"no path, no fallback", std::nullopt, false, print::kNoOutputChosen, false},
        {"blank path, no fallback", "   ", false, print::kNoOutputChosen, false},
        {"blank path with fallback", "   ", true, receipts + "base_", true},
        {"no path with fallback", std::nullopt, true, receipts + "base_", true},
    };
    for (const auto& c : cases) {
        // The path gets its extension before it is looked up, which is why "venda" matches the
        // chosen "venda.pdf". A path that was not chosen is refused even with the fallback
        // allowed; the fallback serves calls that name no path.
        auto r = print::resolve_pdf_output_path(f.env, c.output, "base", c.fallback);
        ASSERT_EQ(r.ok(), c.ok) << c.name << ": " << (r ? r.value() : r.error());
        if (c.ok)
            EXPECT_EQ(r.value().rfind(c.expect, 0), 0u) << c.name << ": " << r.value();
        else
            EXPECT_EQ(r.error(), c.expect) << c.name;
    }
    // The refusal must come before folders are made, or a rejected path would still change the
    // disk.
    EXPECT_FALSE(fs::exists(f.home.path / "Outra")) << "a refused path made its folder";

    // Without a downloads folder the receipts folder moves under the temporary one.
    f.env.downloads.reset();
    auto in_temp = print::resolve_pdf_output_path(f.env, std::nullopt, "base", true);
    ASSERT_TRUE(in_temp);
    EXPECT_EQ(in_temp.value().rfind(f.env.temp + "/Kestrova Comprovantes/base_", 0), 0u);
}

TEST(Chromium, the_argument_list_is_fixed_with_no_sandbox_only_as_root_and_the_html_as_a_file_uri) {
    // The page is passed as a URI, so the blank becomes %20 and "#" becomes %23; a bare "#" would
    // start a fragment and cut the file name short. The output path is a plain path and is not
    // encoded.
    auto user = print::chromium_arguments("chromium", "/tmp/a b/x#1.html", "/out/r.pdf", "/tmp/prof", false);
    EXPECT_EQ(user, (std::vector<std::string>{"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                              "--no-default-browser-check", "--no-pdf-header-footer",
                                              "--user-data-dir=/tmp/prof", "--print-to-pdf=/out/r.pdf",
                                              "file:///tmp/a%20b/x%231.html"}));
    // Chromium refuses to start as root with its sandbox on. The flag goes between the profile and
    // the output, making ten arguments instead of nine.
    auto root = print::chromium_arguments("/usr/bin/chromium", "/t/x.html", "/o.pdf", "/p", true);
    EXPECT_EQ(root[7], "--no-sandbox");
    EXPECT_EQ(root[8], "--print-to-pdf=/o.pdf");
    EXPECT_EQ(root.size(), 10u);
}

// ---- export ----

struct ExportCase {
    const char* name;
    Json args;
    // Keyed by candidate name; a candidate left out fails to start.
    std::map<std::string, Browser> browsers;
    std::string error;  // empty: succeeds
    // Expected attempts, failed starts included; it shows whether the second candidate was tried.
    int runs;
};

TEST(ExportPdf, every_outcome_answers_its_text_and_leaves_no_temporary_file) {
    // Provides a path for building the table; each round then puts its own fixture's path in its
    // place.
    Fixture probe;
    const std::string chosen = (probe.home.path / "out" / "venda.pdf").string();
    const Browser ok{Browser::Exits, 0, kPdf, ""};
    const Browser spawn_fails{Browser::SpawnFails, 0, std::nullopt, ""};
    // A failed start, a bad exit status or a signal moves on to the next candidate, and the last
    // such error is reported. An exit of 0 ends the search: without a file the answer is the
    // earlier error or, if there was none, kChromiumMissing, and an empty file has its own text.
    // The invalid byte in stderr comes back as U+FFFD.
    ExportCase cases[] = {
        {"blank html",
         {{"html", " \n\t "}, {"outputPath", chosen}},
         {{"chromium", ok}},
         "O comprovante está vazio.",
         0},
        {"no path", {{"html", "<p>x</p>"}}, {{"chromium", ok}}, print::kNoOutputChosen, 0},
        {"a path not chosen",
         {{"html", "<p>x</p>"}, {"outputPath", (probe.home.path / "x.pdf").string()}},
         {{"chromium", ok}},
         print::kNoOutputChosen,
         0},
        {"written", {{"html", "<p>x</p>"}, {"outputPath", chosen}}, {{"chromium", ok}}, "", 1},
        {"first candidate fails to start",
         {{"html", "<p>x</p>"}, {"output_path", chosen}},
         {{"chromium", spawn_fails}, {"/usr/bin/chromium", ok}},
         "",
         2},
        {"zero-byte pdf",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {{"chromium", {Browser::Exits, 0, std::string(), ""}}},
         "O PDF gerado ficou vazio.",
         1},
        {"exit 0 without a file",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {{"chromium", {Browser::Exits, 0, std::nullopt, ""}},
          {"/usr/bin/chromium", {Browser::Exits, 0, std::nullopt, ""}}},
         print::kChromiumMissing,
         1},
        {"exit 0 without a file after a failed start",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {{"chromium", spawn_fails}, {"/usr/bin/chromium", {Browser::Exits, 0, std::nullopt, ""}}},
         "Chromium spawn failed (chromium): No such file or directory (os error 2)",
         2},
        {"both fail",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {{"chromium", spawn_fails}, {"/usr/bin/chromium", {Browser::Exits, 21, kPdf, "bad\xff"}}},
         "Chromium failed (/usr/bin/chromium). status=Some(21), stderr=bad\xef\xbf\xbd",
         2},
        {"killed",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {{"chromium", {Browser::Signaled, 9, std::nullopt, ""}},
          {"/usr/bin/chromium", {Browser::Signaled, 9, std::nullopt, ""}}},
         "Chromium failed (/usr/bin/chromium). status=signal 9, stderr=",
         2},
        {"no chromium at all",
         {{"html", "<p>x</p>"}, {"outputPath", chosen}},
         {},
         "Chromium spawn failed (/usr/bin/chromium): No such file or directory (os error 2)",
         2},
    };
    for (auto& c : cases) {
        Fixture f;
        const std::string path = (f.home.path / "out" / "venda.pdf").string();
        f.chosen.add(path);
        Json args = c.args;
        // Both spellings of the key are checked because the rows use both. The row with a path
        // that was not chosen doesn't equal the placeholder and so stays refused.
        for (const char* key : {"outputPath", "output_path"})
            if (args.contains(key) && args[key] == chosen) args[key] = path;
        f.browsers.programs = c.browsers;
        Json call{{"args", args}};
        std::vector<shell::RepeatedKey> none;
        auto r = print::export_pdf_document(f.env, {call, none, "export_pdf_document"});
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r.value(), Json(path)) << c.name;
            EXPECT_EQ(read_file(path), kPdf) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
            // One row writes a PDF and then exits with 21, so this also covers output that exists
            // but can't be trusted.
            EXPECT_FALSE(fs::exists(path)) << c.name << ": a failed export left its PDF";
        }
        EXPECT_EQ(static_cast<int>(f.browsers.runs.size()), c.runs) << c.name;
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(f.leftovers().empty()) << c.name << ": " << f.leftovers().front();
    }
}

TEST(ExportPdf, the_html_reaches_chromium_exactly_and_a_failed_run_keeps_a_file_that_was_there) {
    Fixture f;
    const fs::path path = f.home.path / "venda.pdf";
    // The old file stands at the very path of the export, which then fails with both candidates.
    write_file(path, "old receipt");
    f.chosen.add(path.string());
    f.browsers.programs["chromium"] = {Browser::Exits, 3, std::nullopt, "boom"};
    f.browsers.programs["/usr/bin/chromium"] = {Browser::Exits, 3, std::nullopt, "boom"};
    Json call{
        {"args", {{"html", "  <p>Olá</p>\n"}, {"fileName", "venda_V-1.pdf"}, {"outputPath", path.string()}}}};
    std::vector<shell::RepeatedKey> none;
    auto r = print::export_pdf_document(f.env, {call, none, "export_pdf_document"});
    ASSERT_FALSE(r);
    EXPECT_EQ(read_file(path), "old receipt");
    ASSERT_EQ(f.browsers.html_seen.size(), 2u);
    // The blanks and the line feed around the page are kept. White space matters for refusing a
    // blank page, not for what is rendered.
    EXPECT_EQ(f.browsers.html_seen[0], "  <p>Olá</p>\n");
    // The underscore right after "1" shows that ".pdf" was removed before the job name was made;
    // the job cleaner alone would turn "venda_V-1.pdf" into "venda_v_1pdf".
    EXPECT_NE(f.browsers.runs[0].back().find("kspdv_print_venda_v_1_"), std::string::npos);
}

TEST(ExportPdf, a_receipt_saved_over_an_older_one_keeps_it_whole_until_the_new_one_is_complete) {
    struct Case {
        const char* name;
        Browser browser;  // both candidates behave alike
        std::string error;
        // What the receipt must hold afterwards: the new PDF after a complete render and the old
        // content in the other cases.
        std::string after;
    };
    const Case cases[] = {
        {"a complete render replaces it", {Browser::Exits, 0, kPdf, ""}, "", kPdf},
        {"a render that fails half-way keeps it",
         {Browser::Exits, 21, std::string("%PDF-1.4 half"), ""},
         "Chromium failed (/usr/bin/chromium). status=Some(21), stderr=",
         "old receipt"},
        {"a killed render keeps it",
         {Browser::Signaled, 9, std::string("%PDF-1.4 ha"), ""},
         "Chromium failed (/usr/bin/chromium). status=signal 9, stderr=",
         "old receipt"},
        {"an empty render keeps it",
         {Browser::Exits, 0, std::string(), ""},
         "O PDF gerado ficou vazio.",
         "old receipt"},
    };
    // The render goes to a neighbouring name and takes the receipt's place once it is known to be
    // good. Writing straight to the receipt would destroy the old one before the outcome was
    // clear.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        const fs::path folder = f.home.path / "recibos";
        fs::create_directories(folder);
        const fs::path path = folder / "venda.pdf";
        write_file(path, "old receipt");
        f.chosen.add(path.string());
        f.browsers.programs["chromium"] = c.browser;
        f.browsers.programs["/usr/bin/chromium"] = c.browser;
        Json call{{"args", {{"html", "<p>x</p>"}, {"outputPath", path.string()}}}};
        std::vector<shell::RepeatedKey> none;
        auto r = print::export_pdf_document(f.env, {call, none, "export_pdf_document"});
        if (c.error.empty())
            EXPECT_TRUE(r) << r.error();
        else
            EXPECT_EQ(r ? std::string() : r.error(), c.error);
        EXPECT_EQ(read_file(path), c.after);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // The folder is listed whole, so a partial render under some other name would show up as
        // an extra entry.
        EXPECT_EQ(names, std::vector<std::string>{"venda.pdf"})
            << "a temporary file was left beside the receipt";
        // Chromium is handed a name beside the receipt, never the receipt itself.
        for (const auto& run : f.browsers.runs)
            EXPECT_EQ(std::count(run.begin(), run.end(), "--print-to-pdf=" + path.string()), 0);
    }
}

TEST(ExportPdf, the_fallback_writes_into_the_receipts_folder_under_downloads) {
    Fixture f;
    f.browsers.programs["chromium"] = {Browser::Exits, 0, kPdf, ""};
    // No output path is given, so the fallback flag is what lets the call go on, and the file name
    // becomes the start of the written name.
    Json call{
        {"args",
         {{"html", "<p>x</p>"}, {"fileName", "venda_V-0012_80mm.pdf"}, {"allowFallbackDownloads", true}}}};
    std::vector<shell::RepeatedKey> none;
    auto r = print::export_pdf_document(f.env, {call, none, "export_pdf_document"});
    ASSERT_TRUE(r) << r.error();
    const fs::path written = r.value().get<std::string>();
    EXPECT_EQ(written.parent_path(), fs::path(*f.env.downloads) / "Kestrova Comprovantes");
    EXPECT_EQ(written.filename().string().rfind("venda_V_0012_80mm_", 0), 0u);
    EXPECT_EQ(read_file(written), kPdf);

    // Giving both spellings is refused. The error uses the snake_case name here, unlike the
    // raw-print record, which reports camelCase.
    Json both{{"args", {{"html", "x"}, {"fileName", "a"}, {"file_name", "b"}}}};
    EXPECT_EQ(print::export_pdf_document(f.env, {both, none, "export_pdf_document"}).error(),
              "invalid args `args` for command `export_pdf_document`: duplicate field `file_name`");
}

// ---- the save dialog ----

TEST(SelectPdfPath, proposes_the_cleaned_name_remembers_the_choice_and_a_cancel_answers_null) {
    Fixture f;
    // The answer lacks an extension, so the returned path must have gained one.
    f.dialogs.answer = (f.home.path / "novo" / "recibo").string();
    auto r = print::select_pdf_output_path(f.env, Json{{"fileName", "venda_V-0012_80mm.pdf"}},
                                           "select_pdf_output_path");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value(), Json((f.home.path / "novo" / "recibo.pdf").string()));
    ASSERT_EQ(f.dialogs.asked.size(), 1u);
    EXPECT_EQ(f.dialogs.asked[0].title, "Escolha onde salvar o comprovante em PDF 80mm");
    // The proposal is a bare file name without a folder.
    EXPECT_EQ(f.dialogs.asked[0].default_path, "venda_V_0012_80mm.pdf");
    ASSERT_EQ(f.dialogs.asked[0].filters.size(), 1u);
    EXPECT_EQ(f.dialogs.asked[0].filters[0].name, "PDF");
    EXPECT_EQ(f.dialogs.asked[0].filters[0].extensions, std::vector<std::string>{"pdf"});
    // The remembered path is the completed one that the page gets back. Had the raw answer been
    // stored, a later export to the returned path would find no match.
    EXPECT_TRUE(f.chosen.contains(r.value().get<std::string>()));

    // A cancel is a success with null, which lets the page tell it from a failure.
    f.dialogs.answer.reset();
    auto dots = print::select_pdf_output_path(f.env, Json{{"fileName", "..."}}, "select_pdf_output_path");
    EXPECT_EQ(dots.value(), Json(nullptr));
    // "..." leaves nothing after cleaning, so the fallback word is proposed.
    EXPECT_EQ(f.dialogs.asked[1].default_path, "comprovante.pdf");

    // An explicit null is not taken as an absent name; it is refused as a wrong type.
    EXPECT_EQ(
        print::select_pdf_output_path(f.env, Json{{"fileName", nullptr}}, "select_pdf_output_path").error(),
        "invalid args `fileName` for command `select_pdf_output_path`: invalid type: null, expected a "
        "string");
}

// ---- reveal ----

TEST(RevealPdf, only_an_existing_pdf_file_is_shown) {
    Fixture f;
    // The extension is compared without regard to case, so this file qualifies.
    write_file(f.home.path / "a.PDF", "x");
    write_file(f.home.path / "a.txt", "x");
    // A folder with the right extension must be refused: the name alone is not enough, it has to
    // be a file.
    fs::create_directory(f.home.path / "x.pdf");
    struct Case {
        std::string path;
        bool ok;
    } cases[] = {
        {(f.home.path / "a.PDF").string(), true},        {(f.home.path / "a.txt").string(), false},
        {(f.home.path / "x.pdf").string(), false},       {(f.home.path / "none.pdf").string(), false},
        {" " + (f.home.path / "a.PDF").string(), false},
    };
    // The last row puts a blank before a valid path; it is not trimmed and so names no file. The
    // refusals share one text whatever their cause.
    for (const auto& c : cases) {
        auto r = print::reveal_pdf_in_folder(f.env, Json{{"path", c.path}}, "reveal_pdf_in_folder");
        EXPECT_EQ(r.ok(), c.ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(r.error(), "PDF não encontrado para anexar.");
        }
    }
    // One entry shows that the refused paths did not reach the file manager.
    EXPECT_EQ(f.revealed, std::vector<std::string>{(f.home.path / "a.PDF").string()});

    // Replaces the hook to show that its failure is passed on behind a prefix of the command's
    // own.
    f.env.reveal = [](const std::string&) -> Result<Unit> {
        return fail("No such file or directory (os error 2)");
    };
    EXPECT_EQ(
        print::reveal_pdf_in_folder(f.env, Json{{"path", (f.home.path / "a.PDF").string()}}, "r").error(),
        "Não foi possível abrir a pasta do PDF: No such file or directory (os error 2)");
}

// ---- silent print ----

TEST(SilentPrint, prints_the_rendered_pdf_to_the_printer_as_sent_or_the_default_and_leaves_no_file) {
    struct Case {
        const char* name;
        Json args;
        std::optional<std::string> default_printer;
        // Written as "file:printer:copies". The count goes along with a single file, whereas the
        // raw command sends one job per copy.
        std::string step;   // the print_file step expected
        std::string error;  // empty: succeeds
    } cases[] = {
        {"named printer, 2 copies",
         {{"html", "<p>x</p>"}, {"printer_name", " PDF "}, {"copies", 2}},
         "X",
         "file: PDF :2",
         ""},
        {"default printer", {{"html", ""}}, " X ", "file:X:1", ""},
        {"camelCase keys are not read",
         {{"html", "x"}, {"printerName", "Y"}, {"jobName", "j"}},
         "X",
         "file:X:1",
         ""},
        {"copies 0", {{"html", "x"}, {"printer_name", "P"}, {"copies", 0}}, "X", "file:P:1", ""},
        {"no default printer",
         {{"html", "x"}},
         std::nullopt,
         "",
         "Nenhuma impressora configurada: selecione uma impressora em Configurações → Impressora ou defina "
         "uma "
         "impressora padrão do sistema."},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.browsers.programs["chromium"] = {Browser::Exits, 0, kPdf, ""};
        f.cups.default_name = c.default_printer;
        Json call{{"args", c.args}};
        std::vector<shell::RepeatedKey> none;
        auto r = print::silent_print_html(f.env, {call, none, "silent_print_html"});
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            // The last step is compared because a query for the default may come before it.
            EXPECT_EQ(f.cups.steps.back(), c.step) << c.name;
            ASSERT_EQ(f.cups.printed_files.size(), 1u);
            // The printer must have received the rendered bytes while the temporary PDF still
            // existed.
            EXPECT_EQ(f.cups.printed_files[0], kPdf) << c.name;
        } else {
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        EXPECT_TRUE(f.leftovers().empty()) << c.name << ": " << f.leftovers().front();
    }
}

TEST(SilentPrint, a_failed_render_or_print_leaves_no_temporary_file_and_names_its_fault) {
    Fixture f;
    f.browsers.programs["chromium"] = {Browser::Exits, 1, std::nullopt, "no display"};
    f.browsers.programs["/usr/bin/chromium"] = {Browser::Exits, 1, std::nullopt, "no display"};
    Json call{{"args", {{"html", "x"}, {"printer_name", "P"}, {"job_name", "Venda 7"}}}};
    std::vector<shell::RepeatedKey> none;
    // The render's error is the answer, and the empty step list below shows that rendering comes
    // before the printer layer is used.
    EXPECT_EQ(print::silent_print_html(f.env, {call, none, "silent_print_html"}).error(),
              "Chromium failed (/usr/bin/chromium). status=Some(1), stderr=no display");
    EXPECT_TRUE(f.cups.steps.empty());
    EXPECT_TRUE(f.leftovers().empty());
    // Both temporary names carry the job.
    EXPECT_NE(f.browsers.runs[0].back().find("kspdv_print_venda_7_"), std::string::npos);

    // The same fixture now renders well, which moves the failure on to the print step with a
    // finished PDF on disk.
    f.browsers.programs["chromium"] = {Browser::Exits, 0, kPdf, ""};
    f.cups.fail_print_file = "CUPS print failed: The printer or class does not exist.";
    EXPECT_EQ(print::silent_print_html(f.env, {call, none, "silent_print_html"}).error(),
              "CUPS print failed: The printer or class does not exist.");
    // The PDF has to go after a refused print as well, not just after a successful one.
    EXPECT_TRUE(f.leftovers().empty());
}

}  // namespace
}  // namespace kestrova::testing
