// The start-up of a real process on a display (CTest runs this binary under
// xvfb-run): a program without its web-process extension or with another
// build's shows the blocking box instead of the shop; a data folder that
// cannot be written is said in a box, not only on standard error; SIGTERM
// and SIGINT take the close path; one log file.
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

// POSIX leaves this declaration to the program. Probe copies it as the starting point of the
// child's environment.
extern char** environ;

namespace {

// Names the program's folder under the data home. The log paths and the blocked data folder in the
// tests are built from it.
constexpr char kIdentifier[] = "br.com.kestrova.pdv";

// Polls every 100 ms and returns false once the limit has passed. The condition is tested before
// the clock, so one that already holds returns at once. The steady clock keeps a change of system
// time from stretching or cutting the wait.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// A file that does not exist reads as an empty string, so callers can poll a log before the
// program has created it.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// xdotool prints the id of each matching window, so any output means a match and the exit status
// is not needed. The words go inside single quotes and must not contain one. A command that cannot
// be started also answers false.
bool window_titled(const std::string& words) {
    gchar* out = nullptr;
    gint status = 0;
    const std::string command = "xdotool search --name '" + words + "'";
    if (!g_spawn_command_line_sync(command.c_str(), &out, nullptr, &status, nullptr)) return false;
    const bool found = out && *out;
    g_free(out);
    return found;
}

// The probe in folders of its own, its output in files beside them.
class Probe {
public:
    // Starts the program at once with data, cache, runtime and home folders under the given home,
    // so that runs do not share state. The mode is its single argument. A failed start does not
    // throw; started() tells.
    Probe(const fs::path& home, const std::string& mode) : home_(home) {
        fs::create_directories(home / "run");
        // The runtime folder is expected to be open to its owner alone. Replacing the permissions
        // gives exactly that, whatever the umask left.
        fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
        std::vector<std::string> vars;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            // The "=" belongs to the match, so "HOME=" drops HOME but keeps a longer name such as
            // HOMEPAGE. The four folder variables are added again below with new values; leaving
            // the old ones in would give the child two entries of one name. The inspector variable
            // is dropped for good.
            for (const char* drop : {"XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_RUNTIME_DIR=", "HOME=",
                                     "WEBKIT_INSPECTOR_SERVER="})
                if (v.rfind(drop, 0) == 0) v.clear();
            if (!v.empty()) vars.push_back(v);
        }
        vars.push_back("XDG_DATA_HOME=" + (home / "data").string());
        vars.push_back("XDG_CACHE_HOME=" + (home / "cache").string());
        vars.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        vars.push_back("HOME=" + home.string());
        // These pointers lead into the strings of vars, so vars must not change between here and
        // the spawn. The list has to end with a null pointer.
        std::vector<char*> envp;
        for (auto& v : vars) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = KESTROVA_CONTEXT_PROBE;
        char* argv[] = {program.data(), const_cast<char*>(mode.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (home / "out.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, (home / "err.txt").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn returns its error number instead of setting errno. A pid of -1 marks the
        // failed start for started() and the destructor.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // Kills the child only while it has not been reaped. After a successful waitpid the system may
    // give the pid to another process, so the cached exit code guards the kill. The second waitpid
    // keeps a killed child from staying behind as a zombie.
    ~Probe() {
        if (pid_ > 0 && exit_code_ == kRunning) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Needs started() to be true: kill with pid -1 addresses every process the user may signal.
    void signal(int number) const { ::kill(pid_, number); }
    // The exit code once it ended by itself; -2 for a signal, -1 while it runs.
    int exit_code() {
        // WNOHANG makes this a poll. A child can be reaped once, so the result is kept and later
        // calls return it without asking the system again.
        if (exit_code_ == kRunning) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        }
        return exit_code_;
    }
    // Reaps the child as a side effect, through exit_code().
    bool ended() { return exit_code() != kRunning; }
    std::string err() const { return read_file(home_ / "err.txt"); }
    fs::path logs() const { return home_ / "data" / kIdentifier / "logs"; }
    std::string log() const { return read_file(logs() / "Kestrova PDV.log"); }

private:
    // Lies outside the exit statuses 0 to 255 and differs from the -2 used for a signal, so the
    // three outcomes cannot be confused.
    static constexpr int kRunning = -1;
    fs::path home_;
    pid_t pid_ = -1;
    int exit_code_ = kRunning;
};

// Gives each test a folder named after the process and the test, so tests running side by side
// stay apart. Leftovers under the same name are removed before the folder is made. The probes are
// local to the loops and are gone before TearDown deletes their files.
class StartDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("kestrova-startup-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_);
    }
    void TearDown() override { fs::remove_all(home_); }
    fs::path home_;
};

// The mode is both the probe's argument and the name of the case's home folder, so two cases must
// not share one.
struct RefusalCase {
    const char* name;
    const char* mode;
    std::function<void(const fs::path&)> prepare;
    const char* box_title;  // words of the box's title
    const char* said;       // found in the log, or in standard error when no log could open
};

TEST_F(StartDisplay, a_program_that_is_not_whole_or_cannot_write_its_data_shows_a_box_instead_of_the_shop) {
    // The third case puts a plain file where the folder should go. Unlike permission bits, this
    // stops root too. No log can be opened below it, so its message is looked for in standard
    // error.
    const std::vector<RefusalCase> cases = {
        {"no web-process extension", "context", [](const fs::path&) {}, "programa incompleto",
         "the web-process extension did not start"},
        {"another build's extension", "foreign", [](const fs::path&) {}, "programa incompleto",
         "the web-process extension is of another build"},
        {"a data folder that cannot be made", "whole",
         [](const fs::path& home) {
             fs::create_directories(home / "data");
             std::ofstream(home / "data" / kIdentifier) << "a file where the data folder should be";
         },
         "pasta protegida", "Não é possível gravar na pasta de dados"},
    };
    for (const auto& c : cases) {
        const fs::path home = home_ / c.mode;
        fs::create_directories(home);
        c.prepare(home);
        Probe probe(home, c.mode);
        ASSERT_TRUE(probe.started()) << c.name;
        // Also stops waiting when the program ends, so a crash fails at the next check and not
        // after the full minute.
        EXPECT_TRUE(wait_for([&] { return window_titled(c.box_title) || probe.ended(); })) << c.name;
        EXPECT_FALSE(probe.ended()) << c.name << ": ended without a box; " << probe.err();
        probe.signal(SIGTERM);
        EXPECT_TRUE(wait_for([&] { return probe.ended(); })) << c.name;
        // A program killed by the signal would give -2 here, so 101 shows that it ended by itself
        // with its box open.
        EXPECT_EQ(probe.exit_code(), 101) << c.name;
        EXPECT_NE((probe.log() + probe.err()).find(c.said), std::string::npos)
            << c.name << ": " << probe.log() << probe.err();
    }
}

// The signals are tried one after the other, each with a home folder named by its number.
TEST_F(StartDisplay, sigterm_and_sigint_end_the_run_through_the_close_path_instead_of_killing_it) {
    for (int number : {SIGTERM, SIGINT}) {
        const fs::path home = home_ / std::to_string(number);
        // A log file the builds before this one wrote beside the product's.
        const fs::path logs = home / "data" / kIdentifier / "logs";
        fs::create_directories(logs);
        std::ofstream(logs / "kestrova-pdv.log")
            << "[2025-01-02][10:00:00][kestrova_pdv_lib][INFO] started\n";
        Probe probe(home, "whole");
        ASSERT_TRUE(probe.started());
        // The signal waits for this log line, so that it meets a program that has come up and not
        // one still starting.
        ASSERT_TRUE(wait_for([&] {
            return probe.log().find("is in place") != std::string::npos || probe.ended();
        })) << probe.log();
        ASSERT_FALSE(probe.ended()) << probe.err();
        EXPECT_FALSE(window_titled("programa incompleto"));
        probe.signal(number);
        ASSERT_TRUE(wait_for([&] { return probe.ended(); }));
        // Zero means a normal exit; dying from the signal would read as -2.
        EXPECT_EQ(probe.exit_code(), 0) << number << ": " << probe.err();
        const std::string log = probe.log();
        EXPECT_NE(log.find(number == SIGTERM ? "ending on SIGTERM" : "ending on SIGINT"), std::string::npos)
            << log;
        EXPECT_NE(log.find("window closed, stores closed"), std::string::npos) << log;
        // One log file: the older twin is gone and no new one was started.
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(logs)) files.push_back(e.path().filename().string());
        // Comparing the whole list catches both an old file left behind and an extra new one. With
        // one expected name, the order of the directory listing does not matter.
        EXPECT_EQ(files, std::vector<std::string>{"Kestrova PDV.log"});
    }
}

}  // namespace
