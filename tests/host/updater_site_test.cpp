// The program's place as the updater sees it: what the file system says
// about the folder (by the same private file the install makes), and the
// start-up tidy-up of private files an interrupted download left behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "bridge_harness.h"
#include "updater/site.h"

namespace kestrova::updater {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

// Exercises three updater functions on real files in a temporary folder: inspect_site and
// is_package_managed are asked about a program path, and remove_stale_downloads sweeps the folder
// that holds it. Each test builds its own folder, calls the function, then compares the answer
// with what the file system shows. The helpers list a folder in sorted order, so directory order
// cannot matter, and give a file a chosen modification time, which the sweep compares with the
// start of the run.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// AT_SYMLINK_NOFOLLOW dates the link itself. Without it the link case would age the program file
// it points to and keep its own fresh time, so it would be spared for its age and not for being a
// link.
void set_modified(const fs::path& p, Clock::time_point t) {
    // utimensat wants seconds and a remainder below one second: 1500000000 ns becomes {1,
    // 500000000}. The same pair serves as access and modification time.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    const timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

TEST(UpdaterSite, a_folder_we_may_write_reports_its_free_space_and_keeps_no_probe) {
    testing::TempDir dir;
    const fs::path program = dir.path() / "kestrova-pdv";
    // The unnamed stream closes at the end of this statement, so all 5000 bytes are in the file
    // before inspect_site measures it.
    std::ofstream(program, std::ios::binary) << std::string(5000, 'p');

    const SiteFacts f = inspect_site(program.string());
    EXPECT_EQ(f.create_errno, 0) << f.create_error;
    EXPECT_TRUE(f.same_file_system);
    EXPECT_EQ(f.program_bytes, 5000u);
    struct statvfs vfs;
    ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize. The cast comes
    // first so that the product is computed in 64 bits.
    const std::uint64_t free_now = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // Other writers share the disk: the two readings are close, not equal.
    EXPECT_NEAR(static_cast<double>(f.free_bytes), static_cast<double>(free_now), 64.0 * 1024 * 1024);
    EXPECT_GT(f.free_bytes, 0u);
    // Comparing the whole listing catches a leftover probe under whatever name it had.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kestrova-pdv"});
}

TEST(UpdaterSite, a_folder_we_may_not_write_is_told_by_its_error) {
    const SiteFacts f = inspect_site("/sys/kestrova-pdv");  // refused even to root
    // Which of the three errors comes back depends on the user and on how /sys is mounted, so any
    // of them passes.
    EXPECT_TRUE(f.create_errno == EACCES || f.create_errno == EPERM || f.create_errno == EROFS)
        << f.create_error;
    EXPECT_EQ(judge_site(f, "/sys/kestrova-pdv", std::nullopt)->code, kCodeFolderNotWritable);
}

TEST(UpdaterSite, the_marker_beside_the_program_means_the_package_manager_updates_it) {
    testing::TempDir dir;
    const fs::path program = dir.path() / "kestrova-pdv";
    std::ofstream(program) << "p";
    EXPECT_FALSE(is_package_managed(program.string()));
    fs::create_directory(dir.path() / "package-managed");
    EXPECT_FALSE(is_package_managed(program.string())) << "a folder of that name is no marker";
    // The folder has to go first, since a file cannot be created under a name that a directory
    // holds.
    fs::remove(dir.path() / "package-managed");
    // Opening the stream creates an empty file, so it is the presence of a regular file that
    // counts, not its content.
    std::ofstream(dir.path() / "package-managed");
    EXPECT_TRUE(is_package_managed(program.string()));
}

TEST(UpdaterSite, only_our_private_files_older_than_this_run_are_removed_at_start) {
    testing::TempDir dir;
    const fs::path program = dir.path() / "kestrova-pdv";
    std::ofstream(program) << "p";
    // The start is set 10 seconds back so that a file dated 5 seconds after it still lies in the
    // past, as a real download of this run would.
    const Clock::time_point run_started = Clock::now() - std::chrono::seconds(10);
    const Clock::time_point before_run = run_started - std::chrono::hours(3);

    struct Case {
        std::string name;
        enum Kind { File, Folder, Link } kind;
        Clock::time_point modified;
        bool removed;
        bool foreign_owner = false;
    };
    // The refused names each break one part of the pattern: the suffix must be six letters or
    // digits, so AbC12 (five), AbC1234 (seven) and AbC_23 (underscore) stay. The folder and the
    // link have fitting names and old dates, so their kind alone saves them.
    std::vector<Case> cases = {
        {".kestrova-pdv.update-AbC123", Case::File, before_run, true},
        {".kestrova-pdv.update-zz9900", Case::File, run_started - std::chrono::seconds(1), true},
        {".kestrova-pdv.update-Cur123", Case::File, run_started + std::chrono::seconds(5),
         false},                                                          // this run's
        {".kestrova-pdv.update-AbC12", Case::File, before_run, false},    // too short
        {".kestrova-pdv.update-AbC1234", Case::File, before_run, false},  // too long
        {".kestrova-pdv.update-AbC_23", Case::File, before_run, false},
        {"kestrova-pdv.update-AbC123", Case::File, before_run, false},  // no dot
        {".outro.update-AbC123", Case::File, before_run, false},        // another program
        {".kestrova-pdv.update-Dir123", Case::Folder, before_run, false},
        {".kestrova-pdv.update-Lnk123", Case::Link, before_run, false},
    };
    // Another user's download in a shared folder is not ours to remove.
    const fs::path probe = dir.path() / "owner-probe";
    std::ofstream(probe) << "";
    // Giving a file away normally needs root. The probe finds out whether it works here; when it
    // does not, the foreign-owner case is left out and the others still run.
    if (::chown(probe.c_str(), 65534, 65534) == 0)
        cases.push_back({".kestrova-pdv.update-Oth123", Case::File, before_run, false, true});
    // The probe must be gone before the sweep, or the final listing would hold a name that
    // want_left lacks.
    fs::remove(probe);

    for (const auto& c : cases) {
        const fs::path p = dir.path() / c.name;
        if (c.kind == Case::File) std::ofstream(p) << "parcial";
        if (c.kind == Case::Folder) fs::create_directory(p);
        if (c.kind == Case::Link) fs::create_symlink(program, p);
        if (c.foreign_owner) {
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
        }
        // Dated last, because writing the content sets the modification time to now.
        set_modified(p, c.modified);
    }

    const std::vector<std::string> removed = remove_stale_downloads(program.string(), run_started);

    std::vector<std::string> want_removed, want_left{"kestrova-pdv"};
    // The conditional yields a reference to one of the two vectors, so every case lands in exactly
    // one expected list.
    for (const auto& c : cases) (c.removed ? want_removed : want_left).push_back(c.name);
    std::sort(want_removed.begin(), want_removed.end());
    std::sort(want_left.begin(), want_left.end());
    std::vector<std::string> got_removed = removed;
    std::sort(got_removed.begin(), got_removed.end());
    EXPECT_EQ(got_removed, want_removed);
    // The returned names alone would not prove a deletion, so the folder itself is compared too.
    EXPECT_EQ(names_in(dir.path()), want_left);
}

}  // namespace
}  // namespace kestrova::updater
