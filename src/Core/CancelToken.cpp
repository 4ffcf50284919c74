#include "Core/CancelToken.h"
#include "Core/CancelledError.h"

#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <vector>

struct CancelToken::State {
    struct Waiter {
        quint64 id;
        QObject *ctx;
        std::function<void()> fn;
    };
    std::atomic<bool> cancelled{false};
    std::mutex lock; // guards `waiters` and `nextId`; held while posting so a context cannot die mid-post
    std::vector<Waiter> waiters;
    quint64 nextId = 0;
};

CancelToken::CancelToken() : s_(std::make_shared<State>()) {}

bool CancelToken::isCancelled() const { return s_->cancelled.load(std::memory_order_acquire); }

void CancelToken::check() const {
    if (isCancelled())
        throw CancelledError();
}

void CancelToken::cancel() const {
    std::lock_guard g(s_->lock);
    if (s_->cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    // Cross-thread handoff: each callback is posted to its context's thread. A context being destroyed
    // waits on the lock in its destroyed() handler, so it is alive while its event is posted.
    for (auto &w : s_->waiters)
        QMetaObject::invokeMethod(w.ctx, std::move(w.fn), Qt::QueuedConnection);
    s_->waiters.clear();
}

void CancelToken::onCancel(QObject *ctx, std::function<void()> fn) const {
    std::lock_guard g(s_->lock);
    if (s_->cancelled.load(std::memory_order_acquire)) {
        QMetaObject::invokeMethod(ctx, std::move(fn), Qt::QueuedConnection);
        return;
    }
    const quint64 id = s_->nextId++;
    s_->waiters.push_back({id, ctx, std::move(fn)});
    // Runs on ctx's thread as it dies (direct connection): forget the waiter.
    QObject::connect(ctx, &QObject::destroyed, [weak = std::weak_ptr<State>(s_), id] {
        if (auto s = weak.lock()) {
            std::lock_guard g(s->lock);
            std::erase_if(s->waiters, [id](const State::Waiter &w) { return w.id == id; });
        }
    });
}
