#pragma once
// The coroutines one owner starts and does not await: they wait on pool work and timers through the
// group, so the owner can end them. cancel() (the destructor calls it; an owner calls it first thing in
// its own destructor) cancels the group's token and resumes at once every coroutine waiting through the
// group; those waits, and every later one, throw CancelledError, so each coroutine unwinds while its
// owner is still whole, instead of waiting forever on an event that never comes. The owner's thread.
#include "Core/CancelToken.h"
#include "Core/CancelledError.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <list>
#include <type_traits>

class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup &) = delete;
    TaskGroup &operator=(const TaskGroup &) = delete;
    ~TaskGroup() { cancel(); }

    // Cancelled with the group: hand it to work that takes a token (requests, pool work).
    const CancelToken &token() const { return token_; }
    bool cancelled() const { return token_.isCancelled(); }
    void cancel();

    class Wait;
    template <typename T>
    class FutureWait;
    class SleepWait;

    // `co_await group.wait(future)`: the future's result, or CancelledError once the group is cancelled.
    template <typename T>
    FutureWait<T> wait(QFuture<T> future) {
        return FutureWait<T>(*this, std::move(future));
    }
    // `co_await group.sleep(ms)`: returns after `ms`, or throws CancelledError once the group is cancelled.
    SleepWait sleep(std::chrono::milliseconds ms);

private:
    std::list<Wait *> waiting_;
    CancelToken token_;
};

class TaskGroup::Wait {
public:
    explicit Wait(TaskGroup &group) : group_(&group) {}
    // Moved only as the awaited expression becomes the awaiter, before it waits: nothing to take over.
    Wait(Wait &&other) noexcept : group_(other.group_) {}
    Wait(const Wait &) = delete;
    Wait &operator=(const Wait &) = delete;
    virtual ~Wait() { drop(false); }

    bool await_ready() const { return group_->cancelled() || ready(); }
    void await_suspend(std::coroutine_handle<> handle) {
        handle_ = handle;
        group_->waiting_.push_back(this);
        source_ = listen();
    }

protected:
    virtual bool ready() const = 0;
    // The object whose signal calls fired(); owned by the wait.
    virtual QObject *listen() = 0;
    // From the source's own signal: the source goes once that signal is done.
    void fired() {
        const std::coroutine_handle<> h = handle_;
        drop(true);
        h.resume(); // this wait may be gone from here on
    }
    void check() const {
        if (group_->cancelled())
            throw CancelledError();
    }

private:
    friend class TaskGroup;
    void drop(bool later) {
        if (handle_) {
            group_->waiting_.remove(this);
            handle_ = {};
        }
        if (source_) {
            source_->disconnect();
            if (later)
                source_->deleteLater();
            else
                delete source_;
            source_ = nullptr;
        }
    }

    TaskGroup *group_;
    std::coroutine_handle<> handle_;
    QObject *source_ = nullptr;
};

template <typename T>
class TaskGroup::FutureWait : public TaskGroup::Wait {
public:
    FutureWait(TaskGroup &group, QFuture<T> future) : Wait(group), future_(std::move(future)) {}

    T await_resume() {
        check();
        if constexpr (!std::is_void_v<T>)
            return future_.result();
    }

protected:
    bool ready() const override { return future_.isFinished(); }
    QObject *listen() override {
        auto *watcher = new QFutureWatcher<T>;
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this] { fired(); });
        watcher->setFuture(future_);
        return watcher;
    }

private:
    QFuture<T> future_;
};

class TaskGroup::SleepWait : public TaskGroup::Wait {
public:
    SleepWait(TaskGroup &group, std::chrono::milliseconds ms) : Wait(group), ms_(ms) {}

    void await_resume() { check(); }

protected:
    bool ready() const override { return ms_.count() <= 0; }
    QObject *listen() override {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [this] { fired(); });
        timer->start(ms_);
        return timer;
    }

private:
    std::chrono::milliseconds ms_;
};

inline TaskGroup::SleepWait TaskGroup::sleep(std::chrono::milliseconds ms) { return SleepWait(*this, ms); }

inline void TaskGroup::cancel() {
    token_.cancel();
    // Each resumed coroutine unwinds (its later waits are ready at once and throw); one may leave others
    // waiting behind it, so take them one at a time.
    while (!waiting_.empty()) {
        Wait *w = waiting_.front();
        const std::coroutine_handle<> h = w->handle_;
        w->drop(false);
        h.resume();
    }
}
