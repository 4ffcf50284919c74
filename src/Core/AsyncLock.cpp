#include "Core/AsyncLock.h"
#include "Core/ResumeOnThread.h"

bool AsyncLock::Acquire::await_suspend(std::coroutine_handle<> h) {
    std::unique_lock g(state->mutex);
    if (!state->busy) {
        state->busy = true;
        return false; // taken at once, no suspension
    }
    // Posted even on the awaiting thread, so the releasing holder's stack does not grow with each hand-over.
    state->waiters.push_back([back = ResumeOnThread(h)] { back.post(); });
    return true;
}

void AsyncLock::State::release() {
    std::function<void()> next;
    {
        std::lock_guard g(mutex);
        if (waiters.empty()) {
            busy = false;
            return;
        }
        // Handed straight to the oldest waiter: busy stays true, so no newcomer slips in between.
        next = std::move(waiters.front());
        waiters.pop_front();
    }
    next();
}

bool AsyncLock::busy() const {
    std::lock_guard g(state_->mutex);
    return state_->busy;
}

int AsyncLock::waiting() const {
    std::lock_guard g(state_->mutex);
    return int(state_->waiters.size());
}
