// Page-side rules of the window that need no display: where the page may
// navigate, and the names downloads are saved under.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/page_downloads.h"
#include "shell/page_navigation.h"

using namespace kestrova::shell;

namespace {

// Navigation is judged twice: judge_navigation sees the address before anything loads, and
// judge_response sees it again with the frame and the content type once the response arrives. The
// first does not know which frame is meant, so it lets through some addresses that the second
// stops in the top frame. Downloads also take two steps, a suggested name being cut down to a
// plain one and then numbered until it is free. Everything is driven by tables of plain values,
// without a window or a real download folder.
constexpr char kOrigin[] = "kestrova://localhost";

TEST(Navigation, the_view_never_leaves_our_own_pages_and_external_addresses_go_to_the_default_handler) {
    struct Case {
        std::string address;
        bool new_window;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    // Our origin has to match as a whole, followed by nothing or a slash: localhost.evil,
    // localhost:8080 and localhost@otherhost all begin with the right text, and a bare prefix test
    // would load them. Letter case in the scheme does not matter, for our own pages or for web
    // links. A web address needs both slashes to be handed on, so https:/one-slash.example is
    // refused. Our own page loads in the view but is refused as a new window, and about:srcdoc is
    // allowed where about:blank is not.
    const Case cases[] = {
        {"kestrova://localhost/index.html", false, V::Load},
        {"kestrova://localhost/painel", false, V::Load},
        {"kestrova://localhost/print/venda/42?paper=80mm", false, V::Load},
        {"KESTROVA://localhost/", false, V::Load},
        {"kestrova://localhost", false, V::Load},
        // documents a frame of the page may hold; the top frame is stopped
        // when their response arrives
        {"blob:kestrova://localhost/1b2c", false, V::Load},
        {"data:text/plain,ok", false, V::Load},
        {"about:srcdoc", false, V::Load},
        // target="_blank" links to web, mail and phone addresses
        {"https://wa.me/5511999999999", true, V::OpenExternally},
        {"http://example.com/", true, V::OpenExternally},
        {"mailto:loja@example.com", true, V::OpenExternally},
        {"tel:+5511999999999", true, V::OpenExternally},
        {"HTTPS://EXAMPLE.COM/", true, V::OpenExternally},
        // the same links without a new window: still not inside the view
        {"https://example.com/", false, V::OpenExternally},
        {"mailto:loja@example.com", false, V::OpenExternally},
        // a blank window, our scheme under another origin, dropped files,
        // other schemes, second windows of our own
        {"about:blank", false, V::Refuse},
        {"about:blank#x", false, V::Refuse},
        {"kestrova://otherhost/", false, V::Refuse},
        {"kestrova://localhost.evil/", false, V::Refuse},
        {"kestrova://localhost:8080/", false, V::Refuse},
        {"kestrova://localhost@otherhost/", false, V::Refuse},
        {"file:///etc/passwd", false, V::Refuse},
        {"file:///root/Downloads/backup.json", true, V::Refuse},
        {"ftp://example.com/", false, V::Refuse},
        {"javascript:alert(1)", false, V::Refuse},
        {"https:/one-slash.example", true, V::Refuse},
        {"kestrova://localhost/index.html", true, V::Refuse},
        {"", false, V::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_navigation(c.address, kOrigin, c.new_window), c.verdict)
            << c.address << (c.new_window ? " (new window)" : "");
}

TEST(Navigation, only_our_pages_reach_the_top_frame_and_no_frame_holds_one_of_our_pages) {
    struct Case {
        std::string address;
        bool top_frame;
        std::string mime;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    const Case cases[] = {
        {"kestrova://localhost/vendas", true, "text/html", V::Load},
        {"kestrova://localhost/backup.json", true, "application/json", V::Load},
        {"data:text/html,<p>x</p>", true, "text/html", V::Refuse},
        {"blob:kestrova://localhost/1b2c", true, "text/html", V::Refuse},
        {"kestrova://otherhost/", true, "text/html", V::Refuse},
        // frames: the program inside itself is refused, generated content not
        {"kestrova://localhost/vendas", false, "text/html", V::Refuse},
        {"kestrova://localhost/", false, "text/html; charset=utf-8", V::Refuse},
        {"kestrova://localhost/index.html", false, "application/xhtml+xml", V::Refuse},
        {"kestrova://localhost/assets/logo.png", false, "image/png", V::Load},
        {"data:text/html,<p>recibo</p>", false, "text/html", V::Load},
        {"blob:kestrova://localhost/1b2c", false, "text/html", V::Load},
        {"blob:kestrova://localhost/1b2c", false, "application/pdf", V::Load},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_response(c.address, kOrigin, c.top_frame, c.mime), c.verdict)
            << c.address << (c.top_frame ? " (top frame)" : " (frame)");
}

TEST(Downloads, the_suggested_name_becomes_a_plain_file_name) {
    struct Case {
        std::string suggested;
        std::string name;
    };
    // Only the part after the last slash or backslash survives, and leading dots go too:
    // ../../.bashrc becomes .bashrc and then bashrc. A line break is dropped without a space in
    // its place, and blanks are trimmed at the ends but kept inside. When nothing is left, as with
    // two dots, the name is download. Accented letters pass unchanged.
    const Case cases[] = {
        {"backup-kestrova-loja-2026-06-20.json", "backup-kestrova-loja-2026-06-20.json"},
        {"../../.bashrc", "bashrc"},
        {"/etc/passwd", "passwd"},
        {"..\\..\\relatorio.csv", "relatorio.csv"},
        {"fluxo\ncaixa.csv", "fluxocaixa.csv"},
        {"  recibo.pdf  ", "recibo.pdf"},
        {"..", "download"},
        {"", "download"},
        {"relatório de vendas.csv", "relatório de vendas.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(download_file_name(c.suggested), c.name) << c.suggested;
}

TEST(Downloads, an_existing_file_is_never_overwritten) {
    struct Case {
        std::string suggested;
        std::set<std::string> existing;
        std::string path;
    };
    // Numbers start at 1 and the first free one is taken. The number goes before the extension so
    // the file keeps its type: backup.json.gz keeps both endings, but in relatorio v1.2.csv the
    // dot inside the version does not start one, so only .csv moves behind the number. A name
    // without an extension gets the number at its end.
    const Case cases[] = {
        {"caixa.csv", {}, "/home/u/Downloads/caixa.csv"},
        {"caixa.csv", {"/home/u/Downloads/caixa.csv"}, "/home/u/Downloads/caixa (1).csv"},
        {"caixa.csv",
         {"/home/u/Downloads/caixa.csv", "/home/u/Downloads/caixa (1).csv"},
         "/home/u/Downloads/caixa (2).csv"},
        {"backup.json.gz", {"/home/u/Downloads/backup.json.gz"}, "/home/u/Downloads/backup (1).json.gz"},
        {"LEIAME", {"/home/u/Downloads/LEIAME"}, "/home/u/Downloads/LEIAME (1)"},
        {"relatorio v1.2.csv",
         {"/home/u/Downloads/relatorio v1.2.csv"},
         "/home/u/Downloads/relatorio v1.2 (1).csv"},
    };
    for (const auto& c : cases) {
        // The set plays the disk and holds full paths, so the function has to ask about the folder
        // and name together; a bare name would never match.
        auto exists = [&](const std::string& p) { return c.existing.count(p) > 0; };
        EXPECT_EQ(unique_download_path("/home/u/Downloads", c.suggested, exists), c.path) << c.suggested;
    }
}

}  // namespace
