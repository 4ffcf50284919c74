#pragma once
// One run of a piece of asynchronous work for everyone who asks while it runs: later callers wait for
// the first caller's result or failure instead of starting their own. Any thread; each caller resumes
// on its own thread (the hand-off goes through a QFuture).
#include <QFuture>
#include <QPromise>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

template <typename T>
class SingleFlight {
public:
    // `work` is called only when no run is in flight; it returns a QCoro::Task<T>.
    template <typename Work>
    QCoro::Task<T> run(Work work) {
        std::shared_ptr<QPromise<T>> promise;
        QFuture<T> shared;
        {
            std::lock_guard g(mutex_);
            if (pending_) {
                shared = *pending_;
            } else {
                promise = std::make_shared<QPromise<T>>();
                promise->start();
                pending_ = promise->future();
            }
        }
        if (!promise)
            co_return co_await shared; // rethrows the first caller's failure

        std::optional<T> value;
        std::exception_ptr failure;
        try {
            value = co_await work();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard g(mutex_);
            pending_.reset();
        }
        if (failure) {
            promise->setException(failure);
            promise->finish();
            std::rethrow_exception(failure);
        }
        promise->addResult(*value);
        promise->finish();
        co_return std::move(*value);
    }

    bool running() const {
        std::lock_guard g(mutex_);
        return pending_.has_value();
    }

private:
    mutable std::mutex mutex_;
    std::optional<QFuture<T>> pending_;
};
