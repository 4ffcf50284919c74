#pragma once
// Small helpers shared by the test binaries. Test thread.
#include "Core/AppError.h"
#include "Core/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QCoro/QCoroTask>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace testutil {

// The ceiling of a wait for something that is due to happen: it only bounds a hang. A busy machine may
// hold a thread or a timer for seconds, and that must never fail a test.
inline constexpr int kHangMs = 60000;
inline constexpr std::chrono::milliseconds kHang{kHangMs};

// Runs the event loop until `done` holds or `ms` pass; returns whether it held.
inline bool spinUntil(const std::function<bool()> &done, int ms = kHangMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Blocks a thread without an event loop to run (a fake peer's handler, a worker) until `done`, which
// another thread makes hold, holds or `ms` pass; returns whether it held.
inline bool holdUntil(const std::function<bool()> &done, int ms = kHangMs) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The size of the program's log now; logSince() reads what was written after it.
inline qint64 logSize() {
    QFile log(Log::shared().path());
    return log.exists() ? log.size() : 0;
}

inline QString logSince(qint64 offset) {
    QFile log(Log::shared().path());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(offset);
    return QString::fromUtf8(log.readAll());
}

inline void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// This whole process is kept off the processors for `ms` (SIGSTOP, then SIGCONT, from a shell of its own):
// a machine too busy to run any of its threads, as a sound server sees it. Returns once the process ran
// again after the hold; false when the hold could not be made or never came.
inline bool holdThisProcess(int ms) {
    const QString script = QStringLiteral("sleep 0.05; kill -STOP %1; sleep %2; kill -CONT %1")
                               .arg(QCoreApplication::applicationPid())
                               .arg(double(ms) / 1000.0);
    if (!QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), script}))
        return false;
    // The hold shows as a jump of the clock between two short sleeps.
    QElapsedTimer t;
    t.start();
    qint64 last = t.elapsed();
    while (t.elapsed() < kHangMs) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const qint64 now = t.elapsed();
        if (now - last >= ms * 9 / 10)
            return true;
        last = now;
    }
    return false;
}

namespace detail {
// QCoro 0.8's waitFor never returns when the task throws: catch inside, rethrow outside.
template <typename T>
QCoro::Task<std::optional<T>> caught(QCoro::Task<T> task, std::exception_ptr *error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}
inline QCoro::Task<bool> caught(QCoro::Task<> task, std::exception_ptr *error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}
} // namespace detail

// Waits for a coroutine while running the event loop; its error is rethrown here.
template <typename T>
T await(QCoro::Task<T> &&task) {
    std::exception_ptr error;
    auto result = QCoro::waitFor(detail::caught(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
// The message of the error `run` throws, or "(no error)".
inline QString errorOf(const std::function<void()> &run) {
    try {
        run();
    } catch (const AppError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

inline void await(QCoro::Task<> &&task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::caught(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

struct Fetched {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};

// Plain blocking GET for tests of the fakes themselves.
inline Fetched fetch(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers = {},
                     int timeoutMs = kHangMs) {
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    for (const auto &h : headers)
        req.setRawHeader(h.first, h.second);
    req.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.get(req);
    spinUntil([&] { return reply->isFinished(); }, timeoutMs + 1000);
    Fetched f;
    f.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    f.error = reply->isFinished() ? reply->error() : QNetworkReply::TimeoutError;
    f.body = reply->readAll();
    f.headers = reply->rawHeaderPairs();
    reply->abort();
    delete reply;
    return f;
}

} // namespace testutil
