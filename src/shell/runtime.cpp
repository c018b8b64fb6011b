/*
 * Runs tasks on detached threads that share one State. spawn queues a task and wakes a waiting
 * worker or starts a thread; a worker drains the queue and ends after idling for idle_keep. A
 * Strand adds order on top: it has at most one drain in the pool at a time.
 */
#include "shell/runtime.h"

#include <condition_variable>
#include <thread>

#include "shell/logging.h"

namespace kestrova::shell {

struct Runtime::State {
    std::mutex mutex;
    std::condition_variable work;
    std::condition_variable idle;
    std::deque<std::function<void()>> queue;
    std::chrono::milliseconds idle_keep{};
    std::size_t threads = 0;
    std::size_t waiting = 0;  // workers blocked waiting for a task
    std::size_t busy = 0;     // tasks running
    bool stopping = false;
};

namespace {

// An exception leaving a thread's function would end the whole process, so everything is caught
// here.
void run_guarded(std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        log(LogLevel::Error, "kestrova_pdv_lib::runtime", std::string("task failed: ") + e.what());
    } catch (...) {
        log(LogLevel::Error, "kestrova_pdv_lib::runtime", "task failed");
    }
}

// The shared pointer is held by value, so the state outlives the Runtime while a worker still
// runs.
void worker(std::shared_ptr<Runtime::State> s) {
    std::unique_lock lock(s->mutex);
    for (;;) {
        if (s->queue.empty()) {
            ++s->waiting;
            bool got = s->work.wait_for(lock, s->idle_keep, [&] { return !s->queue.empty() || s->stopping; });
            --s->waiting;
            // Ends on a time-out or when stopping with nothing queued; tasks still queued at
            // shutdown are run first.
            if (!got || s->queue.empty()) {
                --s->threads;
                s->idle.notify_all();
                return;
            }
        }
        auto task = std::move(s->queue.front());
        s->queue.pop_front();
        ++s->busy;
        lock.unlock();
        run_guarded(task);
        // A captured object's destructor may call spawn, which would deadlock if the mutex were
        // held.
        task = nullptr;  // captured state dies off the lock
        lock.lock();
        --s->busy;
        if (s->busy == 0 && s->queue.empty()) s->idle.notify_all();
    }
}

}  // namespace

Runtime::Runtime(std::chrono::milliseconds idle_keep) : state_(std::make_shared<State>()) {
    state_->idle_keep = idle_keep;
}

Runtime::~Runtime() {
    // Workers blocked in a dialog or a child process are not joined: they hold
    // the state themselves and end with the process.
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    state_->work.notify_all();
}

void Runtime::spawn(std::function<void()> task) {
    std::lock_guard lock(state_->mutex);
    state_->queue.push_back(std::move(task));
    // A woken worker stays in the waiting count until it gets the lock, so the count is compared
    // with the queue's length. With one waiting worker, two quick spawns give 1 >= 1 (wake it),
    // then 1 >= 2 fails and a thread starts.
    if (state_->waiting >= state_->queue.size()) {
        state_->work.notify_one();
        return;
    }
    ++state_->threads;
    try {
        std::thread(worker, state_).detach();
    } catch (...) {
        --state_->threads;
        // No new thread: the task waits for the next free worker.
        if (state_->threads == 0) throw;
    }
}

void Runtime::wait_idle() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->queue.empty() && state_->busy == 0; });
}

bool Runtime::wait_idle_for(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    return state_->idle.wait_for(lock, timeout, [&] { return state_->queue.empty() && state_->busy == 0; });
}

std::size_t Runtime::thread_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

std::shared_ptr<Strand> Strand::create(Runtime& runtime) {
    return std::shared_ptr<Strand>(new Strand(runtime));
}

void Strand::post(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
    if (running_) return;
    running_ = true;
    // The captured pointer keeps the strand alive until its queue is drained.
    runtime_.spawn([self = shared_from_this()] { self->drain(); });
}

void Strand::drain() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (queue_.empty()) {
                // Cleared under the same lock as the empty check, so a concurrent post either is
                // seen here or starts a new drain.
                running_ = false;
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        run_guarded(task);
    }
}

}  // namespace kestrova::shell
