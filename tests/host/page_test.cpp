// Page-side rules of the window that need no display: where the page may
// navigate, and the names downloads are saved under.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/page_downloads.h"
#include "shell/page_navigation.h"

using namespace kestrova::shell;

namespace {

TEST(Navigation, the_view_never_leaves_our_scheme_and_external_addresses_go_to_the_default_handler) {
    struct Case {
        std::string address;
        bool new_window;
        NavigationVerdict verdict;
    };
    using V = NavigationVerdict;
    const Case cases[] = {
        {"kestrova://localhost/index.html", false, V::Load},
        {"kestrova://localhost/print/venda/42?paper=80mm", false, V::Load},
        {"KESTROVA://localhost/", false, V::Load},
        {"about:blank", false, V::Load},
        {"blob:kestrova://localhost/1b2c", false, V::Load},  // <a download> of a generated file
        {"data:text/plain,ok", false, V::Load},
        // target="_blank" links to web, mail and phone addresses
        {"https://wa.me/5511999999999", true, V::OpenExternally},
        {"http://example.com/", true, V::OpenExternally},
        {"mailto:loja@example.com", true, V::OpenExternally},
        {"tel:+5511999999999", true, V::OpenExternally},
        {"HTTPS://EXAMPLE.COM/", true, V::OpenExternally},
        // the same links without a new window: still not inside the view
        {"https://example.com/", false, V::OpenExternally},
        {"mailto:loja@example.com", false, V::OpenExternally},
        // nothing else: dropped files, other schemes, second windows of our own
        {"file:///etc/passwd", false, V::Refuse},
        {"file:///root/Downloads/backup.json", true, V::Refuse},
        {"ftp://example.com/", false, V::Refuse},
        {"javascript:alert(1)", false, V::Refuse},
        {"https:/one-slash.example", true, V::Refuse},
        {"kestrova://localhost/index.html", true, V::Refuse},
        {"", false, V::Refuse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(judge_navigation(c.address, "kestrova", c.new_window), c.verdict)
            << c.address << (c.new_window ? " (new window)" : "");
}

TEST(Downloads, the_suggested_name_becomes_a_plain_file_name) {
    struct Case {
        std::string suggested;
        std::string name;
    };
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
    const Case cases[] = {
        {"caixa.csv", {}, "/home/u/Downloads/caixa.csv"},
        {"caixa.csv", {"/home/u/Downloads/caixa.csv"}, "/home/u/Downloads/caixa (1).csv"},
        {"caixa.csv",
         {"/home/u/Downloads/caixa.csv", "/home/u/Downloads/caixa (1).csv"},
         "/home/u/Downloads/caixa (2).csv"},
        {"backup.json.gz", {"/home/u/Downloads/backup.json.gz"}, "/home/u/Downloads/backup (1).json.gz"},
        {"LEIAME", {"/home/u/Downloads/LEIAME"}, "/home/u/Downloads/LEIAME (1)"},
        {"relatorio v1.2.csv", {"/home/u/Downloads/relatorio v1.2.csv"}, "/home/u/Downloads/relatorio v1.2 (1).csv"},
    };
    for (const auto& c : cases) {
        auto exists = [&](const std::string& p) { return c.existing.count(p) > 0; };
        EXPECT_EQ(unique_download_path("/home/u/Downloads", c.suggested, exists), c.path) << c.suggested;
    }
}

}  // namespace
