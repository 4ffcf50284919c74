#pragma once
// Awaits a task and turns its failure into an empty answer; a cancel still reaches the caller as
// CancelledError, so cancelled work is never mistaken for a failed one. Runs on the awaiting thread.
#include "Core/CancelledError.h"

#include <QCoro/QCoroTask>
#include <optional>

template <typename T>
QCoro::Task<std::optional<T>> attempt(QCoro::Task<T> task) {
    try {
        co_return co_await std::move(task);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
    }
    co_return std::nullopt;
}

// For a task without a result: true when it succeeded.
inline QCoro::Task<bool> attempt(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const CancelledError &) {
        throw;
    } catch (...) {
        co_return false;
    }
    co_return true;
}
