#pragma once
// Runs `work` on the global thread pool and hands its result to the awaiting coroutine by move. Awaiting
// the QFuture<T> itself leaves a copy of the result in the future until its watcher is deleted later on
// the awaiting thread: a big list the awaiter changed meanwhile would then be freed there, item by
// item, and a list moved out of it would be copied. Any thread with an event loop.
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <type_traits>

template <typename F>
auto onPool(F work) -> QCoro::Task<std::invoke_result_t<F &>> {
    using T = std::invoke_result_t<F &>;
    auto slot = std::make_shared<std::optional<T>>();
    // The work and what it captured are released on the pool, after the call.
    QFuture<void> running = QtConcurrent::run([work = std::move(work), slot]() mutable { slot->emplace(work()); });
    co_await running;
    co_return std::move(**slot);
}

// Lets `doomed` go on the global thread pool: freeing a whole library's listing is a stall of its own.
template <typename T>
void freeOnPool(T &&doomed) {
    QThreadPool::globalInstance()->start([doomed = std::forward<T>(doomed)]() mutable { doomed = T(); });
}
