#pragma once
// Getting work onto the GTK thread from a worker and waiting for its answer
// there, without ever blocking the GTK thread itself.
#include <functional>
#include <future>
#include <memory>
#include <type_traits>

namespace kestrova::platform {

// Queues fn on the default main context (the GTK loop). Thread-safe.
void post_to_main(std::function<void()> fn);

// True on the thread that runs the GTK loop.
bool on_main_thread();

// Runs fn on the GTK thread and waits for its value. On the GTK thread itself
// it runs fn directly.
template <typename F>
auto run_on_main(F fn) -> std::invoke_result_t<F> {
    using T = std::invoke_result_t<F>;
    if (on_main_thread()) return fn();
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_main([promise, fn = std::move(fn)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                fn();
                promise->set_value();
            } else {
                promise->set_value(fn());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future.get();
}

// For work that finishes later on the GTK thread (a dialog's response): start
// receives a completion to call once, there. Must not be called on the GTK
// thread, which would wait for itself.
template <typename T>
T wait_on_main(std::function<void(std::function<void(T)>)> start) {
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    post_to_main([promise, start = std::move(start)] {
        auto done = [promise](T value) { promise->set_value(std::move(value)); };
        try {
            start(done);
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future.get();
}

}  // namespace kestrova::platform
