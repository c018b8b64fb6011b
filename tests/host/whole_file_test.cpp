// Files written at a path the user chose are whole or not there: the file
// that stood at the name stays as it was until the new one is complete and
// on disk, a failed write leaves it and no temporary file, and a kill in
// the middle leaves it whole beside at most a temporary file of our naming.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "bridge_harness.h"
#include "platform/files.h"
#include "platform/private_files.h"
#include "platform/text.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

const std::regex kOurTemp(R"(\.backup-kestrova\.zip\.kestrova-tmp-[A-Za-z0-9]{6})");

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The page's road: the save dialog answers a path outside the data folder,
// then the bytes go through fs|write_file.
class ChosenPath : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program runs: new files are the user's alone.
        platform::make_new_files_private();
        folder = fs::path(host.outside()) / "pendrive";
        fs::create_directories(folder);
        chosen = folder / "backup-kestrova.zip";
        host.dialogs.save_answers.push_back(chosen.string());
        ASSERT_TRUE(host.call("dialog|save", Json{{"defaultPath", "backup-kestrova.zip"}}).ok);
    }

    Answer write(const std::string& bytes, Json options = Json::object()) {
        return host.call("fs|write_file", Json{{"path", chosen.string()},
                                               {"data", platform::base64_encode(bytes)},
                                               {"options", std::move(options)}});
    }

    TestHost host;
    fs::path folder;
    fs::path chosen;
};

TEST_F(ChosenPath, a_write_at_a_chosen_path_ends_whole_or_leaves_the_old_file_and_no_temporary_file) {
    const std::string yesterday = "PK yesterday's backup";
    const std::string today(3 << 20, 'n');
    struct Case {
        const char* name;
        bool old_file;
        Json options;
        rlim_t size_limit;  // 0: none; else the file system is "full" past this many bytes
        std::string error;  // empty: succeeds
        std::string after;  // the file at the chosen name afterwards ("" for none)
    };
    const Case cases[] = {
        {"a new file is written", false, Json::object(), 0, "", today},
        {"yesterday's file is replaced", true, Json::object(), 0, "", today},
        {"a disk that fills up keeps yesterday's file", true, Json::object(), 1 << 20,
         "File too large (os error 27)", yesterday},
        {"a disk that fills up leaves no half file where none was", false, Json::object(), 1 << 20,
         "File too large (os error 27)", ""},
        {"createNew keeps a file that is there", true, Json{{"createNew", true}}, 0,
         "File exists (os error 17)", yesterday},
        {"create off writes nothing where nothing was", false, Json{{"create", false}}, 0,
         "No such file or directory (os error 2)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(chosen);
        if (c.old_file) {
            write_text(chosen, yesterday);
            ::chmod(chosen.c_str(), 0644);
        }
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        if (c.size_limit) {
            // A write past the limit fails with EFBIG instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small{c.size_limit, saved.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        auto got = write(today, c.options);
        ::setrlimit(RLIMIT_FSIZE, &saved);

        if (c.error.empty())
            EXPECT_TRUE(got.ok) << got.error;
        else
            EXPECT_EQ(got.error, c.error);
        if (c.after.empty()) {
            EXPECT_FALSE(fs::exists(chosen));
            EXPECT_EQ(names_in(folder), std::vector<std::string>{});
        } else {
            EXPECT_EQ(read_text(chosen), c.after);
            EXPECT_EQ(names_in(folder), std::vector<std::string>{"backup-kestrova.zip"})
                << "a temporary file outlived the write";
        }
        if (c.error.empty()) {
            EXPECT_EQ(mode_of(chosen), 0600u) << "a replaced file must be as private as a new one";
        }
    }
}

// The helper itself, in a folder of its own (no worker threads around the
// forked writer).
class WholeFileFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.path() / "pendrive";
        fs::create_directories(folder);
        chosen = folder / "backup-kestrova.zip";
    }

    TempDir dir;
    fs::path folder;
    fs::path chosen;
};

TEST_F(WholeFileFolder, the_old_file_stays_as_it_was_until_the_new_one_is_committed) {
    struct Case {
        const char* name;
        bool commit;
        std::string after;
    };
    const Case cases[] = {
        {"committed: the new bytes take the name", true, "new bytes"},
        {"dropped before its commit: the old file and nothing else", false, "old bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text(chosen, "old bytes");
        {
            auto file = platform::WholeFile::create_at(chosen.string());
            ASSERT_TRUE(file) << file.error();
            ASSERT_TRUE(file.value().write("new bytes"));
            EXPECT_EQ(read_text(chosen), "old bytes") << "written in place";
            auto names = names_in(folder);
            ASSERT_EQ(names.size(), 2u);
            EXPECT_TRUE(std::regex_match(names[0], kOurTemp))
                << names[0] << " is not a temporary name of ours";
            if (c.commit) {
                ASSERT_TRUE(file.value().commit());
            }
        }
        EXPECT_EQ(read_text(chosen), c.after);
        EXPECT_EQ(names_in(folder), std::vector<std::string>{"backup-kestrova.zip"});
    }
}

TEST_F(WholeFileFolder, a_kill_in_the_middle_of_a_large_write_leaves_the_old_file_whole) {
    const std::string yesterday(1 << 20, 'o');
    write_text(chosen, yesterday);
    const pid_t child = ::fork();
    if (child == 0) {
        auto file = platform::WholeFile::create_at(chosen.string());
        if (!file) _exit(2);
        const std::string chunk(1 << 20, 'n');
        for (int i = 0; i < 2048; ++i)
            if (!file.value().write(chunk)) _exit(3);
        (void)file.value().commit();
        _exit(0);
    }
    // Killed once the new file is well under way.
    bool under_way = false;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         !under_way && std::chrono::steady_clock::now() < end;) {
        for (const auto& name : names_in(folder))
            if (std::regex_match(name, kOurTemp) && fs::file_size(folder / name) >= (8u << 20))
                under_way = true;
        if (!under_way) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(under_way) << "the child never got going";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the write ended before the kill; make it larger";

    EXPECT_EQ(read_text(chosen), yesterday);
    auto names = names_in(folder);
    ASSERT_EQ(names.size(), 2u) << "expected the old file and one temporary file";
    EXPECT_TRUE(std::regex_match(names[0], kOurTemp)) << names[0];
    EXPECT_EQ(names[1], "backup-kestrova.zip");
}

}  // namespace
}  // namespace kestrova::testing
