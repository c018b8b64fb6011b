#pragma once
// Where bridge commands run: worker threads, never the GTK thread.
//
// Dialogs, child processes and spooler calls block without a time-out, so a
// small fixed pool would let one of them stall unrelated calls. The pool
// grows instead: a task that finds no idle worker gets a new thread, and a
// worker that stays idle for a while ends.
//
// A Strand runs its tasks one at a time in the order they were posted (each
// SQL alias is one), while different strands run in parallel.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrova::shell {

class Runtime {
public:
    explicit Runtime(std::chrono::milliseconds idle_keep = std::chrono::seconds(20));
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Thread-safe. The task must not throw; one that does is caught and lost.
    void spawn(std::function<void()> task);

    // Blocks until no task is queued or running (tests and shutdown).
    void wait_idle();
    // The same, giving up after the time-out; true when idle.
    bool wait_idle_for(std::chrono::milliseconds timeout);

    std::size_t thread_count() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class Strand : public std::enable_shared_from_this<Strand> {
public:
    static std::shared_ptr<Strand> create(Runtime& runtime);

    // Thread-safe; the order of posting is the order of running.
    void post(std::function<void()> task);

private:
    explicit Strand(Runtime& runtime) : runtime_(runtime) {}
    void drain();

    Runtime& runtime_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool running_ = false;
};

}  // namespace kestrova::shell
