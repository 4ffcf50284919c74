#pragma once
// A first-come-first-served lock for coroutines: holders run one at a time without blocking a thread.
// Any thread; a waiter resumes on the thread it awaited from (through its event loop).
#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class AsyncLock {
public:
    AsyncLock() : state_(std::make_shared<State>()) {}
    AsyncLock(const AsyncLock &) = delete;
    AsyncLock &operator=(const AsyncLock &) = delete;

    // Runs `body` (a callable answering a QCoro::Task) once the lock is free and answers its result,
    // or rethrows its error. The body must not call run() on the same lock. Name a capturing lambda
    // before passing it: g++ 12 destroys a closure made inside a co_await expression twice.
    template <typename F>
    auto run(F body) -> decltype(body()) {
        return runIn(state_, std::move(body));
    }

    // For tests: whether a body holds the lock, and how many callers wait.
    bool busy() const;
    int waiting() const;

private:
    struct State {
        mutable std::mutex mutex;
        bool busy = false;
        std::deque<std::function<void()>> waiters; // oldest first
        void release();
    };

    struct Acquire {
        State *state;
        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h);
        void await_resume() const noexcept {}
    };

    // Releases on every way out of the body, normal or by throwing.
    struct Holder {
        State *state;
        ~Holder() { state->release(); }
    };

    // The frame keeps the state alive, so a lock destroyed with its owner while a body still runs
    // is released safely.
    template <typename F>
    static auto runIn(std::shared_ptr<State> state, F body) -> decltype(body()) {
        co_await Acquire{state.get()};
        Holder holder{state.get()};
        co_return co_await body();
    }

    std::shared_ptr<State> state_;
};
