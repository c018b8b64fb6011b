// The worker runtime: a task that blocks without end (a dialog, a child
// process) never keeps another from running, and a strand runs its tasks one
// at a time in the order they were posted.
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace kestrova::testing {
namespace {

using shell::Runtime;
using shell::Strand;

// The 25th task can finish only if spawn finds it a thread that none of the 24 waiting tasks
// occupies, since the gate stays shut until the checks are over.
TEST(Runtime, BlockedTasksDoNotStallTheNextOne) {
    Runtime runtime;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    constexpr int kBlocked = 24;  // more than any small fixed pool would have
    std::atomic<int> started{0};
    for (int i = 0; i < kBlocked; ++i)
        runtime.spawn([&, gate] {
            ++started;
            gate.wait();
        });

    std::promise<void> quick_done;
    runtime.spawn([&] { quick_done.set_value(); });
    // The limit only bounds a failing run. EXPECT, unlike ASSERT, lets the test go on to open the
    // gate, without which the waiting tasks would never end.
    EXPECT_EQ(quick_done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_GE(runtime.thread_count(), static_cast<std::size_t>(kBlocked + 1));

    // This has to come before wait_idle: the waiting tasks end only once the promise is set, so
    // the other order would hang.
    release.set_value();
    runtime.wait_idle();
    EXPECT_EQ(started.load(), kBlocked);
}

TEST(Runtime, AThrowingTaskIsContainedAndTheWorkerGoesOn) {
    Runtime runtime;
    // An exception that leaves a thread's function ends the whole process through std::terminate,
    // so the runtime has to catch it around the task.
    runtime.spawn([] { throw std::runtime_error("boom"); });
    std::promise<int> after;
    runtime.spawn([&] { after.set_value(7); });
    auto f = after.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(f.get(), 7);
}

TEST(Strand, TasksRunOneAtATimeInPostOrder) {
    Runtime runtime;
    auto a = Strand::create(runtime);
    auto b = Strand::create(runtime);
    std::mutex m;
    std::vector<int> seen_a, seen_b;
    std::atomic<int> inside_a{0};
    std::atomic<bool> overlapped{false};
    constexpr int kTasks = 2000;
    for (int i = 0; i < kTasks; ++i) {
        a->post([&, i] {
            // The test uses the value the increment itself returns, so a second task inside strand
            // a sees 2. It runs before the lock is taken, because the mutex would otherwise hide
            // an overlap.
            if (++inside_a > 1) overlapped = true;
            {
                // Both strands share this mutex, as a task of a and one of b may run at the same
                // moment.
                std::lock_guard lock(m);
                seen_a.push_back(i);
            }
            --inside_a;
        });
        b->post([&, i] {
            std::lock_guard lock(m);
            seen_b.push_back(i);
        });
    }
    runtime.wait_idle();
    EXPECT_FALSE(overlapped.load());
    // ASSERT stops here on a short list, because the loop below indexes both vectors up to 1999.
    ASSERT_EQ(seen_a.size(), static_cast<std::size_t>(kTasks));
    ASSERT_EQ(seen_b.size(), static_cast<std::size_t>(kTasks));
    for (int i = 0; i < kTasks; ++i) {
        EXPECT_EQ(seen_a[i], i);
        EXPECT_EQ(seen_b[i], i);
    }
}

TEST(Strand, ABlockedStrandHoldsUpItsOwnTasksOnly) {
    Runtime runtime;
    auto stuck = Strand::create(runtime);
    auto free = Strand::create(runtime);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<bool> behind_ran{false};
    stuck->post([gate] { gate.wait(); });
    stuck->post([&] { behind_ran = true; });

    std::promise<void> other_done;
    free->post([&] { other_done.set_value(); });
    EXPECT_EQ(other_done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // The gate is still shut at this point, so a true value could only mean that the second task
    // overtook the first.
    EXPECT_FALSE(behind_ran.load()) << "the second task waits for the first of its strand";

    release.set_value();
    runtime.wait_idle();
    EXPECT_TRUE(behind_ran.load());
}

}  // namespace
}  // namespace kestrova::testing
