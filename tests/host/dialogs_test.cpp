// A name typed into the save dialog without an extension gets the chosen
// type's, as the original platform's dialog does, but never takes the name
// of a file the user was not asked to overwrite.
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrova::testing {
namespace {

std::set<std::string> g_existing;
bool exists(const std::string& p) { return g_existing.count(p) > 0; }

TEST(SaveDialog, ABareNameGetsTheActiveFiltersExtension) {
    const std::vector<platform::FileFilter> filters = {
        {"Backup JSON", {"json"}}, {"Backup ZIP", {"zip", "ZIP"}}, {"Todos", {"*"}}};
    g_existing = {"/b/taken.json"};
    struct Case {
        const char* path;
        const char* active;
        const char* result;
    };
    const Case cases[] = {
        {"/b/backup", "Backup JSON", "/b/backup.json"},
        {"/b/backup", "Backup ZIP", "/b/backup.zip"},
        {"/b/backup", "", "/b/backup.json"},  // no filter reported: the first
        {"/b/backup", "Todos", "/b/backup"},
        {"/b/backup.json", "Backup ZIP", "/b/backup.json"},  // the user chose a name with an extension
        {"/b/dir.d/backup", "Backup JSON", "/b/dir.d/backup.json"},
        {"/b/taken", "Backup JSON", "/b/taken"},  // never over a file nobody confirmed
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::with_filter_extension(c.path, filters, c.active, exists), c.result) << c.path;
    EXPECT_EQ(platform::with_filter_extension("/b/backup", {}, "", exists), "/b/backup");
}

}  // namespace
}  // namespace kestrova::testing
