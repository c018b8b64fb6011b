// The host log: two files kept under 40,000 bytes by starting them anew,
// Info and above only, UTC times in the fixed line format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/logging.h"

namespace fs = std::filesystem;
using namespace kestrova::shell;

namespace {

// The tests point the process-wide logger at a folder of their own with init_logging, send lines
// through log and then look at the files on disk. Nothing is flushed or closed in between, so a
// line has to be readable by the time log returns. Files that exist before the start are filled
// with x, which lets a test tell kept bytes from new ones by size and content. The line format is
// checked apart from the files, with times passed in by hand.
constexpr std::size_t kLimit = 40000;
// The stems carry no extension, while the files on disk end in .log. Each line goes to both files,
// so the checks loop over both.
const std::vector<std::string> kStems = {"Kestrova PDV", "kestrova-pdv"};

class LogFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test programs running side by side out of each
        // other's folders.
        root_ = fs::temp_directory_path() / ("kestrova-log-test-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was killed leaves its folder behind, and a later process can get the same id.
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Only named here, not made, because one test has to see init_logging create it.
        folder_ = root_ / "logs";
    }
    void TearDown() override { fs::remove_all(root_); }

    LogSettings settings() const {
        LogSettings s;
        s.folder = folder_.string();
        s.file_stems = kStems;
        s.max_file_bytes = kLimit;
        s.max_level = LogLevel::Info;
        s.to_stdout = false;
        return s;
    }

    fs::path file(const std::string& stem) const { return folder_ / (stem + ".log"); }

    // A file that cannot be opened reads as an empty string, so a check that some text is absent
    // proves little unless another check finds text that must be there. Binary mode keeps the size
    // equal to the bytes on disk.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // This runs before init_logging, so it makes the folder itself. Each stream closes at the end
    // of its turn, which puts all the bytes on disk before the logger looks at the size.
    void prefill(std::size_t bytes) {
        fs::create_directories(folder_);
        for (const auto& stem : kStems) {
            std::ofstream out(file(stem), std::ios::binary);
            out << std::string(bytes, 'x');
        }
    }

    fs::path root_;
    fs::path folder_;
};

TEST_F(LogFolder, a_start_without_a_log_folder_creates_it_and_both_files) {
    ASSERT_FALSE(fs::exists(folder_));
    init_logging(settings());
    for (const auto& stem : kStems) {
        EXPECT_TRUE(fs::is_regular_file(file(stem))) << stem;
        EXPECT_EQ(fs::file_size(file(stem)), 0u) << stem;
    }
}

// At start a file is kept for appending below the limit and started anew at
// or above it; no older copy is left behind.
TEST_F(LogFolder, a_file_at_the_limit_at_start_is_started_anew_and_one_below_it_is_kept) {
    struct Case {
        std::size_t before;
        std::size_t after;
    };
    // 39999 is the largest size that is kept and 40000 the smallest that is emptied, although it
    // does not exceed the limit.
    const Case cases[] = {{39999, 39999}, {40000, 0}, {55555, 0}, {10, 10}};
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        prefill(c.before);
        init_logging(settings());
        for (const auto& stem : kStems) {
            EXPECT_EQ(fs::file_size(file(stem)), c.after) << stem << " holding " << c.before;
        }
        // An old file renamed aside would show up here as a third entry.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator{}), 2)
            << "only the two files remain when starting with " << c.before;
    }
}

TEST_F(LogFolder, a_write_that_would_cross_the_limit_starts_a_new_file_with_that_line) {
    struct Case {
        std::size_t before;
        bool appended;
    };
    const std::string message = "venda registrada";
    // The time stamp has a fixed width, so a line formatted for time 0 is as long as the one log
    // writes now, provided target, level and message are the same. Here that is 49 bytes: the
    // first case starts at 39951 and ends at exactly 40000, the second starts at 39952 and would
    // reach 40001.
    const std::size_t line_size = format_log_line(0, "t", LogLevel::Info, message).size();
    const Case cases[] = {
        {kLimit - line_size, true},       // ends exactly at the limit: still appended
        {kLimit - line_size + 1, false},  // one byte past: a new file
        {39999, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        prefill(c.before);
        init_logging(settings());
        log(LogLevel::Info, "t", message);
        for (const auto& stem : kStems) {
            std::string content = read(file(stem));
            if (c.appended) {
                EXPECT_EQ(content.size(), c.before + line_size) << stem << " holding " << c.before;
                EXPECT_EQ(content.substr(0, c.before), std::string(c.before, 'x'));
            } else {
                // A size of exactly one line shows both that the old bytes are gone and that the
                // line which caused the change was not lost with them.
                EXPECT_EQ(content.size(), line_size) << stem << " holding " << c.before;
                EXPECT_NE(content.find(message), std::string::npos);
            }
        }
    }
}

TEST_F(LogFolder, a_line_longer_than_the_limit_is_still_written_to_an_empty_file) {
    init_logging(settings());
    // At 40100 bytes of message, even an empty file has no room under the limit. Starting anew
    // cannot help, so the line has to go in as it is.
    const std::string big(kLimit + 100, 'a');
    log(LogLevel::Warn, "t", big);
    EXPECT_NE(read(file("kestrova-pdv")).find(big), std::string::npos);
}

TEST_F(LogFolder, debug_and_trace_are_dropped_while_info_warnings_and_errors_reach_both_files) {
    init_logging(settings());
    log(LogLevel::Trace, "webview:src/x.ts", "trace line");
    log(LogLevel::Debug, "webview:src/x.ts", "debug line");
    log(LogLevel::Info, "webview", "info line");
    log(LogLevel::Warn, "webview", "warn line");
    log(LogLevel::Error, "kestrova_pdv_lib::updater", "error line");
    EXPECT_FALSE(log_enabled(LogLevel::Debug));
    for (const auto& stem : kStems) {
        std::string content = read(file(stem));
        EXPECT_EQ(content.find("trace line"), std::string::npos);
        EXPECT_EQ(content.find("debug line"), std::string::npos);
        // The search text starts after the time stamp, which depends on the clock, and includes
        // the newline, so nothing may follow the message on its line.
        auto info = content.find("[webview][INFO] info line\n");
        auto warn = content.find("[webview][WARN] warn line\n");
        auto error = content.find("[kestrova_pdv_lib::updater][ERROR] error line\n");
        ASSERT_NE(info, std::string::npos) << content;
        ASSERT_NE(warn, std::string::npos) << content;
        ASSERT_NE(error, std::string::npos) << content;
        EXPECT_LT(info, warn);
        EXPECT_LT(warn, error);
    }
}

TEST_F(LogFolder, a_log_folder_that_cannot_be_created_fails_the_start) {
    std::ofstream(root_ / "blocker") << "a file where the folder should be";
    LogSettings s = settings();
    // A folder cannot be made beneath a regular file, not even by root, so this fails where a
    // folder without write permission might not.
    s.folder = (root_ / "blocker" / "logs").string();
    // A std::filesystem::filesystem_error would pass as well, since it derives from
    // std::runtime_error.
    EXPECT_THROW(init_logging(s), std::runtime_error);
}

// The time zone of the tests is America/Sao_Paulo: a local clock would
// give the evening of the day before.
TEST(LogLine, is_written_in_utc_in_the_fixed_format) {
    struct Case {
        long long unix_seconds;
        LogLevel level;
        std::string expected;
    };
    // At three hours behind UTC the second case would read 2024-06-19 23:29:21. The third is the
    // last second of its year, where any shift forward would change every part of the date.
    const Case cases[] = {
        {0, LogLevel::Info, "[1970-01-01][00:00:00][kestrova_pdv_lib][INFO] iniciado\n"},
        {1718850561, LogLevel::Warn, "[2024-06-20][02:29:21][kestrova_pdv_lib][WARN] iniciado\n"},
        {1767225599, LogLevel::Error, "[2025-12-31][23:59:59][kestrova_pdv_lib][ERROR] iniciado\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_log_line(c.unix_seconds, "kestrova_pdv_lib", c.level, "iniciado"), c.expected);
}

}  // namespace
