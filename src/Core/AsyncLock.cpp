#include "Core/AsyncLock.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

bool AsyncLock::Acquire::await_suspend(std::coroutine_handle<> h) {
    std::unique_lock g(state->mutex);
    if (!state->busy) {
        state->busy = true;
        return false; // taken at once, no suspension
    }
    // A context object on the awaiting thread carries the resumption back to it; posting also keeps
    // the releasing holder's stack from growing with each hand-over.
    auto *ctx = new QObject;
    state->waiters.push_back([ctx, h] {
        QMetaObject::invokeMethod(
            ctx,
            [ctx, h] {
                ctx->deleteLater();
                h.resume();
            },
            Qt::QueuedConnection);
    });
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
