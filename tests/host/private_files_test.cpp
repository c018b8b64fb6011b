// Owner-only modes: an installation made with world-readable files is brought
// to folders 0700 and files 0600 at start without touching what the files
// hold, links are left alone, and a mode that cannot be set is reported
// instead of stopping the start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/private_files.h"

namespace fs = std::filesystem;
using namespace kestrova::platform;

namespace {

// Reads with lstat, so a link would show its own mode and not its target's. The mask 07777 drops
// the file-type bits but keeps the set-id and sticky bits, so a comparison with 0700 or 0600 also
// fails when one of those is set.
mode_t mode_of(const fs::path& p) {
    struct stat st;
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is a temporary that is closed at the end of its statement, so the text is written out
// before the mode changes. chmod then sets the exact mode, whatever the umask of the process is.
void write(const fs::path& p, const std::string& text, mode_t mode) {
    std::ofstream(p, std::ios::binary) << text;
    ::chmod(p.c_str(), mode);
}

class PrivateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep two runs, or two tests run side by side, out of
        // each other's folder.
        root_ = fs::temp_directory_path() / ("kestrova-private-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        data_ = root_ / "data";
        // "webview" itself is made on the way to "webview/deep" and gets no chmod here, so its
        // starting mode comes from the umask.
        for (auto dir : {data_, data_ / "db", data_ / "secure", data_ / "logs", data_ / "webview" / "deep"}) {
            fs::create_directories(dir);
            ::chmod(dir.c_str(), 0755);
        }
        write(data_ / "db" / "kestrova-loja.db", "banco", 0644);
        write(data_ / "db" / "kestrova-loja.db-wal", "wal", 0644);
        write(data_ / "db" / "kestrova-loja.db-shm", "shm", 0666);
        write(data_ / "secure" / "crypto.key", std::string(32, '\x07'), 0644);
        write(data_ / "device_id", "abc", 0604);
        write(data_ / "logs" / "kestrova-pdv.log", "linha\n", 0640);
        write(data_ / "webview" / "deep" / "localstorage.sqlite3", "ls", 0644);
        // This folder stands beside data and not inside it, so a walk of data can reach it only
        // through the two links made below.
        fs::create_directories(root_ / "outside");
        ::chmod((root_ / "outside").c_str(), 0755);
        write(root_ / "outside" / "shared.txt", "shared", 0644);
        fs::create_symlink(root_ / "outside" / "shared.txt", data_ / "link-to-file");
        fs::create_directory_symlink(root_ / "outside", data_ / "link-to-folder");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_, data_;
};

TEST_F(PrivateFolder, world_readable_installation_gets_owner_only_modes_with_contents_unchanged) {
    EXPECT_TRUE(restrict_to_owner(data_.string()).empty());
    for (auto dir : {data_, data_ / "db", data_ / "secure", data_ / "logs", data_ / "webview",
                     data_ / "webview" / "deep"})
        EXPECT_EQ(mode_of(dir), 0700u) << dir;
    struct Case {
        fs::path file;
        std::string text;
    } cases[] = {
        {data_ / "db" / "kestrova-loja.db", "banco"},
        {data_ / "db" / "kestrova-loja.db-wal", "wal"},
        {data_ / "db" / "kestrova-loja.db-shm", "shm"},
        {data_ / "secure" / "crypto.key", std::string(32, '\x07')},
        {data_ / "device_id", "abc"},
        {data_ / "logs" / "kestrova-pdv.log", "linha\n"},
        {data_ / "webview" / "deep" / "localstorage.sqlite3", "ls"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mode_of(c.file), 0600u) << c.file;
        EXPECT_EQ(contents(c.file), c.text) << c.file;
    }
}

TEST_F(PrivateFolder, links_are_neither_followed_nor_changed) {
    restrict_to_owner(data_.string());
    EXPECT_EQ(mode_of(root_ / "outside"), 0755u);
    EXPECT_EQ(mode_of(root_ / "outside" / "shared.txt"), 0644u);
}

TEST_F(PrivateFolder, a_mode_that_cannot_be_set_is_reported_and_the_rest_still_changes) {
    const std::string key = (data_ / "secure" / "crypto.key").string();
    // The second argument takes the place of chmod and returns 0 or an errno value. It refuses the
    // key file alone, so one call shows both the report and the work done on the other files.
    auto failures = restrict_to_owner(data_.string(), [&](const std::string& path, mode_t mode) {
        if (path == key) return EPERM;
        return ::chmod(path.c_str(), mode) == 0 ? 0 : errno;
    });
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].path, key);
    EXPECT_EQ(failures[0].error, "Operation not permitted (os error 1)");
    EXPECT_EQ(mode_of(key), 0644u);
    EXPECT_EQ(mode_of(data_ / "db" / "kestrova-loja.db"), 0600u);
}

TEST_F(PrivateFolder, a_folder_that_does_not_exist_yet_reports_nothing) {
    EXPECT_TRUE(restrict_to_owner((root_ / "absent").string()).empty());
}

TEST(PrivateMask, files_and_folders_created_after_the_mask_are_owner_only) {
    // The umask belongs to the whole process, so the old one is kept and put back at the end.
    // Under 022 a new folder would be 0755 and a new file 0644; a mask of 077 turns 0777 into 0700
    // and 0666 into 0600, which is what is expected below.
    const mode_t before = ::umask(022);
    make_new_files_private();
    fs::path dir = fs::temp_directory_path() / ("kestrova-mask-test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directory(dir);
    std::ofstream(dir / "new.db") << "x";
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(dir / "new.db"), 0600u);
    fs::remove_all(dir);
    ::umask(before);
}

}  // namespace
