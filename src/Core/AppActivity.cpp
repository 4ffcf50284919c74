/*
 * Two flags and a list of waiting callbacks share one lock, and the state is active while either
 * flag is on. Setters store a flag and, if the state is then active, empty the list and run it;
 * whenActive() and the coroutine awaiter join it only while both flags are off.
 */
#include "Core/AppActivity.h"
#include "Core/ResumeOnThread.h"
#include "Core/UnfairLock.h"

#include <vector>

namespace AppActivity {
namespace {
struct State {
    UnfairLock lock;
    bool phone = true;
    bool car = false;
    std::vector<std::function<void()>> waiters;
};
State &state() {
    static State s;
    return s;
}

void set(bool State::*flag, bool active) {
    State &s = state();
    // Filled under the lock but run after its release, so a resumer can call back into these
    // functions.
    std::vector<std::function<void()>> taken;
    s.lock.lock();
    s.*flag = active;
    if (s.phone || s.car)
        taken.swap(s.waiters);
    s.lock.unlock();
    for (auto &w : taken)
        w();
}
} // namespace

void setPhone(bool active) { set(&State::phone, active); }
void setCar(bool active) { set(&State::car, active); }

bool isActive() {
    State &s = state();
    UnfairGuard g(s.lock);
    return s.phone || s.car;
}
bool phone() {
    UnfairGuard g(state().lock);
    return state().phone;
}
bool car() {
    UnfairGuard g(state().lock);
    return state().car;
}

// Checking the flags and joining the waiters happen under one acquisition of the lock,
// so a flag set in between cannot be missed. False: already active, nothing was added.
static bool addWaiterIfInactive(std::function<void()> &resume) {
    State &s = state();
    UnfairGuard g(s.lock);
    if (s.phone || s.car)
        return false;
    s.waiters.push_back(std::move(resume));
    return true;
}

void whenActive(std::function<void()> resume) {
    // `resume` is moved from only when it was queued, so after false it is still callable here.
    if (!addWaiterIfInactive(resume))
        resume();
}

bool ActiveAwaiter::await_suspend(std::coroutine_handle<> h) {
    const ResumeOnThread back(h);
    std::function<void()> resume = [back] { back.resume(); };
    if (addWaiterIfInactive(resume))
        return true;
    // A flag came on after await_ready(): returning false continues the coroutine directly, so
    // `back` must not resume it too.
    back.discard();
    return false;
}

void resetForTests() {
    UnfairGuard g(state().lock);
    state().phone = true;
    state().car = false;
}
} // namespace AppActivity
