// The file scope: paths in and out of the data, local data and temporary
// folders, with "..", links in every position, look-alike siblings and
// paths the user picked in a dialog.
#include "shell/scope.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "bridge_harness.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using shell::Follow;

TEST(Scope, LexicalNormalFormCollapsesDotsAndSlashes) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In "/a/../../b" the first ".." removes "a", the second finds nothing above the root and is
    // dropped, and "b" is left, giving "/b". The work is on text alone; none of these paths has to
    // exist.
    const Case cases[] = {{"/", "/"},      {"/a/./b//c/../d/", "/a/b/d"},
                          {"/..", "/"},    {"/a/../../b", "/b"},
                          {"//a//", "/a"}, {"/a/b/..", "/a"}};
    for (const auto& c : cases) EXPECT_EQ(shell::lexical_normal(c.in), c.out) << c.in;
}

TEST(Scope, PathsAreMatchedOnWholeComponents) {
    EXPECT_TRUE(shell::path_within("/a/data", "/a/data"));
    EXPECT_TRUE(shell::path_within("/a/data/x", "/a/data"));
    // "/a/data" is a textual prefix of this path, but the next character is "-" and not "/", so a
    // plain prefix comparison would wrongly accept it.
    EXPECT_FALSE(shell::path_within("/a/data-evil", "/a/data"));
    EXPECT_FALSE(shell::path_within("/a/dat", "/a/data"));
    EXPECT_FALSE(shell::path_within("/a", "/a/data"));
}

// Builds a fresh tree for each test: three folders inside the scope, two outside it, and links in
// "data" that lead in, out, nowhere yet or round in a circle.
class ScopeCheck : public ::testing::Test {
protected:
    ScopeCheck()
        : root(dir.path()),
          scope({"$APPDATA", "$APPDATA/**", "$APPLOCALDATA", "$APPLOCALDATA/**", "$TEMP", "$TEMP/**"}, {},
                {(root / "data").string(), (root / "local").string(), (root / "tmp").string()}) {
        for (const char* d : {"data", "local", "tmp", "outside", "data-evil"})
            fs::create_directories(root / d);
        write_text(root / "outside" / "secret.txt", "s");
        write_text(root / "data" / "in.txt", "i");
        fs::create_symlink(root / "outside", root / "data" / "out-dir");
        fs::create_symlink(root / "outside" / "secret.txt", root / "data" / "out-file");
        // Neither later.txt exists, so these two links dangle. Their targets still decide the
        // answer, since creating a file through such a link would create it at the target.
        fs::create_symlink(root / "outside" / "later.txt", root / "data" / "dangling-out");
        fs::create_symlink(root / "data" / "later.txt", root / "data" / "dangling-in");
        fs::create_symlink(root / "tmp", root / "data" / "to-tmp");
        // A relative target is read from the folder that holds the link, so this one leads to
        // "outside" beside "data".
        fs::create_symlink("../outside", root / "data" / "relative-out");
        // The two links point at each other, so resolving either never ends by itself and has to
        // be given up and refused.
        fs::create_symlink(root / "data" / "loop-b", root / "data" / "loop-a");
        fs::create_symlink(root / "data" / "loop-a", root / "data" / "loop-b");
    }

    bool allowed(const fs::path& p, Follow follow = Follow::All) {
        return scope.check(p.string(), follow).ok();
    }

    // Members are built in this order whatever the initializer list says: root needs dir, and
    // scope needs root. Moving one of them would use a member that is not built yet.
    TempDir dir;
    fs::path root;
    shell::FileScope scope;
};

TEST_F(ScopeCheck, PathsInTheFoldersAreAllowedAndEverythingElseIsNot) {
    struct Case {
        std::string path;
        bool allowed;
    };
    // Paths that do not exist yet are judged by the part that does, so "new/deep/file.txt" passes
    // while "out-dir/new/file.txt" fails at the link. A link from one scope folder to another,
    // such as "to-tmp", is accepted. Empty and relative paths are refused outright, as is the
    // circle of links.
    const Case cases[] = {
        {(root / "data").string(), true},
        {(root / "data" / "in.txt").string(), true},
        {(root / "data" / "new" / "deep" / "file.txt").string(), true},
        {(root / "local" / "x").string(), true},
        {(root / "tmp" / "x").string(), true},
        {(root / "data" / ".." / "outside" / "secret.txt").string(), false},
        {(root / "data" / "..").string(), false},
        {(root / "tmp" / "..").string(), false},
        {(root / "data-evil" / "x").string(), false},
        {(root / "outside" / "secret.txt").string(), false},
        {(root / "data" / "out-dir" / "secret.txt").string(), false},
        {(root / "data" / "out-dir" / "new" / "file.txt").string(), false},
        {(root / "data" / "out-file").string(), false},
        {(root / "data" / "dangling-out").string(), false},
        {(root / "data" / "dangling-in").string(), true},
        {(root / "data" / "relative-out" / "secret.txt").string(), false},
        {(root / "data" / "to-tmp" / "x").string(), true},
        {(root / "data" / "loop-a").string(), false},
        {"/", false},
        {"/etc/passwd", false},
        {"", false},
        {"relative/path", false},
    };
    for (const auto& c : cases) EXPECT_EQ(allowed(c.path), c.allowed) << c.path;
}

TEST_F(ScopeCheck, TheCheckedPathIsTheResolvedOne) {
    auto got = scope.check((root / "data" / "to-tmp" / "x.txt").string());
    ASSERT_TRUE(got.ok());
    // Callers get the place the link leads to, under "tmp", and not the path they asked for.
    // Opening this value avoids following the same link a second time.
    EXPECT_EQ(got.value(), (root / "tmp" / "x.txt").string());
    auto refused = scope.check((root / "data" / "out-dir" / "secret.txt").string());
    ASSERT_FALSE(refused.ok());
    // The refusal quotes the path as it was asked for and does not reveal where the link led.
    EXPECT_EQ(refused.error(), "forbidden path: " + (root / "data" / "out-dir" / "secret.txt").string());
}

TEST_F(ScopeCheck, ALinkItselfMayBeLookedAtAndRemovedWhereItLies) {
    // ExceptLast resolves the folders on the way but leaves the last name alone. The link lies in
    // "data", so it passes, although its target is outside and the same path fails with All.
    EXPECT_TRUE(allowed(root / "data" / "out-dir", Follow::ExceptLast));
    EXPECT_FALSE(allowed(root / "data" / "out-dir", Follow::All));
    auto got = scope.check((root / "data" / "out-file").string(), Follow::ExceptLast);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value(), (root / "data" / "out-file").string()) << "the link, not its target";
}

TEST_F(ScopeCheck, APickedFileOrFolderJoinsTheScope) {
    const fs::path file = root / "outside" / "secret.txt";
    const fs::path folder = root / "outside" / "backups";
    fs::create_directories(folder);
    EXPECT_FALSE(allowed(file));
    // The flag tells whether the pick is a folder. With false exactly this path is added; with
    // true, as below, everything under it is added as well.
    scope.allow_picked(file.string(), false);
    EXPECT_TRUE(allowed(file));
    EXPECT_FALSE(allowed(root / "outside" / "other.txt")) << "a picked file brings nothing beside it";
    // Picking a file must not open the folder that holds it, or its names could be listed.
    EXPECT_FALSE(allowed(root / "outside"));

    scope.allow_picked(folder.string(), true);
    EXPECT_TRUE(allowed(folder));
    EXPECT_TRUE(allowed(folder / "a" / "b.json"));
    // The name starts with that of the picked folder, so picked paths too have to be compared by
    // whole components.
    EXPECT_FALSE(allowed(root / "outside" / "backups-old" / "x"));
}

TEST(ScopeBridge, AFilePickedInADialogCanBeWrittenForTheRestOfTheRunOnly) {
    const std::string chosen_name = "relatorio.pdf";
    std::string chosen;
    {
        // The inner block ends this host before the next one starts, so a pick that was remembered
        // only in memory is gone.
        TestHost host;
        chosen = (fs::path(host.outside()) / chosen_name).string();
        auto before = host.call("fs|write_text_file", Json{{"path", chosen}, {"data", "x"}});
        EXPECT_EQ(before.error, "forbidden path: " + chosen);

        // The answer has to be queued before the call, as no user is there to give one.
        host.dialogs.save_answers.push_back(chosen);
        auto picked = host.call("dialog|save", Json{{"defaultPath", chosen_name}});
        ASSERT_TRUE(picked.ok) << picked.error;
        EXPECT_EQ(picked.value, Json(chosen));
        EXPECT_TRUE(host.call("fs|write_text_file", Json{{"path", chosen}, {"data", "pdf"}}).ok);
        EXPECT_EQ(read_text(chosen), "pdf");

        // An empty answer stands for a cancelled dialog. The page has to see that as success with
        // null, not as an error.
        host.dialogs.save_answers.push_back(std::nullopt);
        auto cancelled = host.call("dialog|save", Json::object());
        EXPECT_TRUE(cancelled.ok);
        EXPECT_TRUE(cancelled.value.is_null());
    }
    TestHost next_run;
    auto after = next_run.call("fs|read_text_file", Json{{"path", next_run.outside() + "/" + chosen_name}});
    EXPECT_FALSE(after.ok);
    // rfind with position 0 tests for a prefix. It also shows that the scope refused the path,
    // rather than the read failing on a missing file.
    EXPECT_EQ(after.error.rfind("forbidden path: ", 0), 0u);
}

TEST(ScopeBridge, AFolderPickedInADialogOpensWhatLiesBelowIt) {
    TestHost host;
    const fs::path folder = fs::path(host.outside()) / "pendrive";
    write_text(folder / "backup-kestrova-a.json", "{}");
    host.dialogs.open_answers.push_back(std::vector<std::string>{folder.string()});
    auto picked = host.call("dialog|open", Json{{"directory", true}});
    ASSERT_TRUE(picked.ok) << picked.error;
    // The queued answer is a list, but without "multiple" the page receives the single path as a
    // plain string.
    EXPECT_EQ(picked.value, Json(folder.string()));
    auto listing = host.call("fs|read_dir", Json{{"path", folder.string()}});
    ASSERT_TRUE(listing.ok) << listing.error;
    EXPECT_EQ(listing.value.size(), 1u);
    // The parent of the picked folder stays closed, so the pick opens downwards only.
    EXPECT_FALSE(host.call("fs|read_dir", Json{{"path", host.outside()}}).ok);
}

TEST(ScopeBridge, SeveralPickedFilesComeBackAsAListAndAllJoin) {
    TestHost host;
    const std::string a = host.outside() + "/a.zip", b = host.outside() + "/b.zip";
    write_text(a, "a");
    write_text(b, "b");
    host.dialogs.open_answers.push_back(std::vector<std::string>{a, b});
    auto picked = host.call(
        "dialog|open",
        Json{{"multiple", true}, {"filters", Json::array({{{"name", "ZIP"}, {"extensions", {"zip"}}}})}});
    ASSERT_TRUE(picked.ok) << picked.error;
    EXPECT_EQ(picked.value, Json::array({a, b}));
    // Reading the second file shows that the whole list joined the scope and not just its first
    // entry.
    EXPECT_EQ(host.call("fs|read_text_file", Json{{"path", b}}).value, Json("b"));
}

// A path checked, then a folder on it swapped for a link before the open: the
// open starts from the scope folder and follows no link out of it.
TEST(ScopeOpen, ALinkSwappedInAfterTheCheckLeadsNoOpenOutOfTheScope) {
    TestHost host;
    const fs::path data = host.folders.data, outside = host.outside();
    fs::create_directories(data / "d");
    fs::create_directories(data / "e");
    // The file does not exist yet, so the check resolves its folder and keeps the name. The result
    // is plain text and is not tied to the folder "d" that was checked.
    auto resolved = host.scope.check((data / "d" / "x.txt").string());
    ASSERT_TRUE(resolved.ok()) << resolved.error();

    fs::remove(data / "d");
    fs::create_directory_symlink(outside, data / "d");
    // The same resolved text now runs through a link to "outside". With O_CREAT a plain open would
    // follow it and create x.txt there, so the refusal has to come from the open itself and not
    // from the earlier check.
    int fd = host.scope.open(resolved.value(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(fs::exists(outside / "x.txt"));

    // A link that stays inside the scope folder still works.
    fs::remove(data / "d");
    fs::create_directory_symlink(data / "e", data / "d");
    // The text is unchanged, but "d" now leads to "e", and the file has to appear there. Refusing
    // every link would be simpler and would fail here.
    fd = host.scope.open(resolved.value(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0) << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(fs::exists(data / "e" / "x.txt"));
}

TEST(ScopeOpen, WritesWhileAFolderFlipsToALinkOutsideNeverLandOutside) {
    TestHost host;
    const fs::path data = host.folders.data, outside = host.outside();
    // "flip" is the name the writers use. The real folder and the link take turns under it, and
    // the one not in use waits under its own name.
    const fs::path flip = data / "flip", real = data / "flip.real", link = data / "flip.link";
    fs::create_directories(flip);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        // Errors are collected here and ignored. From the second round on the link already exists,
        // because the round before moved it back, so creating it again fails without harm.
        std::error_code ec;
        while (!stop) {
            // Swap the folder and a link to outside back and forth atomically.
            fs::create_directory_symlink(outside, link, ec);
            fs::rename(flip, real, ec);
            fs::rename(link, flip, ec);
            // Yielding in both states gives the writers a chance to meet the link as well as the
            // real folder.
            std::this_thread::yield();
            fs::rename(flip, link, ec);
            fs::rename(real, flip, ec);
            std::this_thread::yield();
        }
    });
    constexpr int kWrites = 3000;
    std::vector<std::shared_ptr<Capture>> pending;
    for (int i = 0; i < kWrites; ++i)
        pending.push_back(
            host.send("fs|write_text_file",
                      Json{{"path", (flip / ("f" + std::to_string(i) + ".txt")).string()}, {"data", "x"}}));
    // All writes are sent before the first wait, so they overlap with the swapping. Their results
    // are not checked: between two renames "flip" does not exist, and while it is the link a write
    // has to be refused.
    for (auto& p : pending) p->wait();
    // The thread is stopped only after the last answer, so the swapping covers every write. It
    // uses locals by reference, so it has to be joined before they go out of scope.
    stop = true;
    flipper.join();
    std::size_t landed_outside = 0;
    // Each comparison adds 0 or 1, so the sum is the number of written files that ended up
    // outside.
    for (const auto& e : fs::directory_iterator(outside)) landed_outside += e.path().extension() == ".txt";
    EXPECT_EQ(landed_outside, 0u);
}

}  // namespace
}  // namespace kestrova::testing
