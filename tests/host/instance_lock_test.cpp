// One program per data folder: a second holder is refused while the first
// lives, the kernel frees the lock when the first dies however it dies, the
// programs we start never hold it for us, and a ring reaches the holder.
#include "platform/instance_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fixture gives each test an empty temporary root and a lock folder path beneath it that acquire
// has to create, unless the test makes the folder first. Where a test needs a holder that can be
// killed, a forked child plays it; elsewhere a second acquire in the same process meets the first
// one's lock. A lock lasts as long as its object, so the inner braces in a test decide when it is
// let go and what is tried next.
extern char** environ;

namespace kestrova::platform {
namespace {

namespace fs = std::filesystem;
using State = InstanceLock::State;

constexpr char kName[] = "kestrova-pdv.lock";

class LockFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string t = (fs::temp_directory_path() / "kestrova-lock-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs the string's own
        // writable buffer. root_ is set only once the folder exists.
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        root_ = t;
        // Neither level below the root is made here, so taking the lock has to create both.
        folder_ = (root_ / "data" / "br.com.kestrova.pdv").string();
    }
    void TearDown() override { fs::remove_all(root_); }

    // A child process that takes the lock, says so on a pipe and then waits
    // to be killed.
    pid_t holder_child() {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            // The loop below never returns, so this object's destructor never runs: the lock can
            // end only with the process.
            InstanceLock lock = InstanceLock::acquire(folder_, kName);
            char state = lock.state() == State::Held ? 'H' : 'x';
            (void)!::write(ready[1], &state, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // If the child dies before it writes, the closed pipe makes read return 0 and this zero
        // stays, so the test fails instead of hanging.
        char state = 0;
        EXPECT_EQ(::read(ready[0], &state, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(state, 'H') << "the child could not take a free lock";
        return child;
    }

    // SIGKILL cannot be caught, so the child gets no chance to clean up. Waiting for it means it
    // is really gone before the caller tries the lock again.
    static void kill_and_reap(pid_t child) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }

    static bool readable_within(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }

    fs::path root_;
    std::string folder_;
};

TEST_F(LockFolder, a_second_start_is_refused_while_the_first_lives_and_let_in_once_it_is_killed) {
    const pid_t first = holder_child();
    {
        InstanceLock second = InstanceLock::acquire(folder_, kName);
        EXPECT_EQ(second.state(), State::HeldElsewhere);
        EXPECT_EQ(second.doorbell(), -1) << "only the holder listens for rings";
    }
    kill_and_reap(first);
    InstanceLock after = InstanceLock::acquire(folder_, kName);
    EXPECT_EQ(after.state(), State::Held)
        << "a killed holder's lock is freed by the kernel: " << after.error();
}

TEST_F(LockFolder, the_lock_file_is_made_with_its_folder_and_is_the_users_alone) {
    InstanceLock lock = InstanceLock::acquire(folder_, kName);
    ASSERT_EQ(lock.state(), State::Held) << lock.error();
    EXPECT_EQ(lock.path(), folder_ + "/" + kName);
    struct stat st;
    ASSERT_EQ(::stat(lock.path().c_str(), &st), 0);
    // The mask keeps the group and other bits: mode 0600 gives 0, while 0644 would give 044 and
    // fail.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "readable or writable by others: anyone could ring";
}

TEST_F(LockFolder, a_link_put_at_the_lock_files_name_is_not_followed) {
    fs::create_directories(folder_);
    const fs::path elsewhere = root_ / "elsewhere.txt";
    // The target does not exist, so an open that followed the link and created the file would
    // leave elsewhere.txt behind as evidence.
    fs::create_symlink(elsewhere, fs::path(folder_) / kName);
    InstanceLock lock = InstanceLock::acquire(folder_, kName);
    EXPECT_EQ(lock.state(), State::Unavailable);
    EXPECT_FALSE(fs::exists(elsewhere)) << "the link was followed and a file made where it points";
}

TEST_F(LockFolder, a_program_we_start_does_not_keep_the_lock_after_we_let_go) {
    pid_t sleeper = 0;
    {
        InstanceLock lock = InstanceLock::acquire(folder_, kName);
        ASSERT_EQ(lock.state(), State::Held) << lock.error();
        char sleep_path[] = "/bin/sleep";
        char seconds[] = "30";
        char* argv[] = {sleep_path, seconds, nullptr};
        // With no file actions the started program inherits each descriptor not marked
        // close-on-exec. It sleeps for 30 seconds, well past the end of this block, so an
        // inherited lock would still be held at the next acquire.
        ASSERT_EQ(::posix_spawn(&sleeper, sleep_path, nullptr, nullptr, argv, environ), 0);
    }
    InstanceLock again = InstanceLock::acquire(folder_, kName);
    EXPECT_EQ(again.state(), State::Held) << "a started program inherited the lock";
    kill_and_reap(sleeper);
}

TEST_F(LockFolder, a_ring_reaches_the_holder_and_a_second_start_looking_alone_does_not_ring) {
    InstanceLock lock = InstanceLock::acquire(folder_, kName);
    ASSERT_EQ(lock.state(), State::Held) << lock.error();
    ASSERT_GE(lock.doorbell(), 0);

    // A second start that finds the lock held has opened the file already;
    // only its ring may reach the holder.
    EXPECT_EQ(InstanceLock::acquire(folder_, kName).state(), State::HeldElsewhere);
    // Waking up is not a failure by itself: only a wake-up in which take_rings finds a ring
    // counts. When the 200 ms pass quietly, take_rings is not called at all.
    EXPECT_FALSE(readable_within(lock.doorbell(), 200) && lock.take_rings()) << "looking rang the holder";

    const pid_t child = ::fork();
    // The child carries a copy of the parent's lock object and of the test framework. _exit leaves
    // without running exit handlers or destructors, and its status tells the parent whether the
    // ring was sent.
    if (child == 0) _exit(ring_instance(folder_ + "/" + kName) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the ring could not open the lock file";
    ASSERT_TRUE(readable_within(lock.doorbell(), 5000)) << "the ring never reached the holder";
    EXPECT_TRUE(lock.take_rings());
    EXPECT_FALSE(lock.take_rings()) << "one ring is taken once";
}

}  // namespace
}  // namespace kestrova::platform
