/*
 * Resumes a coroutine on the thread where this object was made, using a QObject's thread affinity
 * to get there.
 */
#include "Core/ResumeOnThread.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

ResumeOnThread::ResumeOnThread(std::coroutine_handle<> h) : ctx_(new QObject), h_(h) {}

void ResumeOnThread::post() const {
    // Copied because the coroutine may run, and end this object, before invokeMethod returns.
    QObject *ctx = ctx_;
    const std::coroutine_handle<> h = h_;
    QMetaObject::invokeMethod(
        ctx,
        [ctx, h] {
            ctx->deleteLater();
            h.resume();
        },
        Qt::QueuedConnection);
}

void ResumeOnThread::resume() const {
    if (ctx_->thread() != QThread::currentThread()) {
        post();
        return;
    }
    ctx_->deleteLater();
    h_.resume();
}

void ResumeOnThread::discard() const { delete ctx_; }
