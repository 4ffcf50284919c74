#pragma once
// Process-wide flags: is the phone UI or the car display active. Any thread.
#include <QCoro/QCoroTask>
#include <coroutine>
#include <functional>

namespace AppActivity {
void setPhone(bool active);
void setCar(bool active);
bool isActive();
bool phone();
bool car();

// Registers a resumer to run once the state is active (at once, on this thread, when it already is).
// Resumers run in the order they were added, on the thread of the setter, outside the lock.
void whenActive(std::function<void()> resume);

struct ActiveAwaiter {
    bool await_ready() const noexcept { return isActive(); }
    bool await_suspend(std::coroutine_handle<> h);
    void await_resume() const noexcept {}
};

// Suspends the calling coroutine until the state is active; resumes on the awaiting thread's
// event loop (the resumption is posted there), so QObjects in the coroutine stay on their thread.
inline ActiveAwaiter untilActive() { return {}; }

// Tests only: back to the launch state (phone true, car false), waiters kept.
void resetForTests();
}
