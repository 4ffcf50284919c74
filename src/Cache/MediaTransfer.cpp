/*
 * Passes the answer to one GET from the network thread to a blocking reader, through a chunk queue
 * guarded by mutex_ and signalled by changed_. On the network thread, start() makes the reply,
 * whose signals drive onData() and onFinished() to record the head and queue the body. The reader
 * calls waitHead(), then take() until it returns false; by then error(), timedOut() and aborted()
 * are final. A full queue pauses reading until take() has drained enough and posts onData() again.
 */
#include "Cache/MediaTransfer.h"
#include "Cache/MediaNet.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QTimer>

// False means the transfer ended without any HTTP status, and *head is left untouched; an HTTP
// error status still returns true.
bool MediaTransfer::waitHead(Head *head) {
    std::unique_lock lk(mutex_);
    changed_.wait(lk, [this] { return headSet_ || finished_; });
    if (headSet_)
        *head = head_;
    return headSet_;
}

// Chunks still queued are handed out after the transfer has finished, so false means ended and
// drained, not success: error() tells which.
bool MediaTransfer::take(QByteArray *chunk) {
    bool resume = false;
    {
        std::unique_lock lk(mutex_);
        changed_.wait(lk, [this] { return !chunks_.empty() || finished_; });
        if (chunks_.empty())
            return false;
        *chunk = std::move(chunks_.front());
        chunks_.pop_front();
        buffered_ -= chunk->size();
        // Waiting for half the limit avoids a hand-off between threads for every chunk taken.
        if (paused_ && buffered_ <= maxBuffered / 2) {
            paused_ = false;
            resume = true;
        }
    }
    if (resume) {
        // Hand-off to the network thread: read on from the reply now that there is room.
        net_->post([self = shared_from_this()] { self->onData(); });
    }
    return true;
}

QNetworkReply::NetworkError MediaTransfer::error() const {
    std::lock_guard g(mutex_);
    return error_;
}

bool MediaTransfer::timedOut() const {
    std::lock_guard g(mutex_);
    return timedOut_;
}

bool MediaTransfer::aborted() const {
    std::lock_guard g(mutex_);
    return abortRequested_ && error_ == QNetworkReply::OperationCanceledError;
}

bool MediaTransfer::finished() const {
    std::lock_guard g(mutex_);
    return finished_;
}

void MediaTransfer::abort() {
    {
        std::lock_guard g(mutex_);
        if (finished_)
            return;
        abortRequested_ = true;
    }
    // Hand-off to the network thread, which alone touches the reply; a transfer not started yet
    // sees abortRequested_ when it starts.
    net_->post([self = shared_from_this()] {
        if (self->reply_)
            self->reply_->abort();
    });
}

void MediaTransfer::start(QNetworkAccessManager *nam) {
    bool cancelled;
    {
        std::lock_guard g(mutex_);
        cancelled = abortRequested_;
    }
    if (cancelled || !nam) {
        endWithoutAnswer();
        return;
    }
    QNetworkReply *reply = nam->get(request_);
    reply_ = reply;
    // Bounds what Qt itself holds while onData() leaves bytes unread, so a pause slows the
    // connection instead of filling memory.
    reply->setReadBufferSize(maxBuffered);
    // The captured pointer keeps the transfer alive until the reply is deleted, even if the reader
    // has let go of it.
    auto self = shared_from_this();
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self] { self->onData(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self] { self->onFinished(); });
    // Qt's transfer time-out restarts on every byte, so a server trickling data would hold the reader
    // for ever: the pace is checked on a clock of its own, which dies with the reply.
    if (pace_.deadlineMs > 0 || (pace_.windowMs > 0 && pace_.minBytesPerSec > 0)) {
        startedMs_ = QDateTime::currentMSecsSinceEpoch();
        auto *clock = new QTimer(reply);
        // Four checks per window, but never rarer than the deadline: windowMs 10000 with
        // deadlineMs 600000 ticks every 2500 ms.
        const int tick = pace_.windowMs > 0 ? qMax(1, pace_.windowMs / 4) : pace_.deadlineMs;
        clock->start(pace_.deadlineMs > 0 ? qMin(tick, pace_.deadlineMs) : tick);
        QObject::connect(clock, &QTimer::timeout, reply, [self] { self->checkPace(); });
    }
}

void MediaTransfer::checkPace() {
    QNetworkReply *reply = reply_;
    if (!reply || reply->isFinished())
        return;
    bool slow = false;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    {
        std::lock_guard g(mutex_);
        if (pace_.deadlineMs > 0 && now - startedMs_ >= pace_.deadlineMs)
            slow = true;
        const qint64 span = now - windowStartMs_;
        if (headSet_ && pace_.windowMs > 0 && pace_.minBytesPerSec > 0 && span >= pace_.windowMs) {
            // Bytes per millisecond span, scaled to seconds: at 8192 bytes per second, a 10000 ms
            // window needs 81920 bytes. A window with a pause in it is exempt, because there the
            // reader was slow, not the server.
            if (!pausedInWindow_ && !paused_ && (received_ - windowStart_) * 1000 < pace_.minBytesPerSec * span)
                slow = true;
            windowStart_ = received_;
            windowStartMs_ = now;
            pausedInWindow_ = paused_;
        }
    }
    // Must run after mutex_ is released: abort() can emit finished() before it returns, and
    // onFinished() takes the same lock.
    if (slow)
        reply->abort(); // seen as a time-out: abortRequested_ stays clear
}

// Setting abortRequested_ too makes aborted() true and wakes readers with a cancel, not a
// time-out.
void MediaTransfer::endWithoutAnswer() {
    {
        std::lock_guard g(mutex_);
        finished_ = true;
        abortRequested_ = true;
        error_ = QNetworkReply::OperationCanceledError;
    }
    changed_.notify_all();
}

// The caller holds mutex_ and notifies afterwards. The pace window starts here, so waiting for the
// head counts only towards the deadline.
void MediaTransfer::captureHead(QNetworkReply *reply) {
    if (headSet_)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    headSet_ = true;
    windowStart_ = received_;
    windowStartMs_ = QDateTime::currentMSecsSinceEpoch();
    head_.status = status.toInt();
    head_.contentRange = reply->rawHeader("Content-Range");
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    head_.contentLength = length.isValid() ? length.toLongLong() : -1;
}

void MediaTransfer::onData() {
    QNetworkReply *reply = reply_;
    if (!reply || reply->isFinished())
        return;
    {
        std::lock_guard g(mutex_);
        captureHead(reply);
        // Checked before reading, so one chunk may carry buffered_ past maxBuffered.
        if (buffered_ >= maxBuffered) {
            paused_ = true; // the asking thread resumes us once it has drained enough
            pausedInWindow_ = true;
            return;
        }
    }
    QByteArray chunk = reply->readAll();
    {
        std::lock_guard g(mutex_);
        if (!chunk.isEmpty()) {
            received_ += chunk.size();
            buffered_ += chunk.size();
            chunks_.push_back(std::move(chunk));
        }
    }
    changed_.notify_all();
}

void MediaTransfer::onFinished() {
    QNetworkReply *reply = reply_;
    if (!reply)
        return;
    // Takes the tail whatever the buffer level, since onData() ignores a finished reply.
    QByteArray rest = reply->isOpen() ? reply->readAll() : QByteArray();
    {
        std::lock_guard g(mutex_);
        // An answer without a body may never have reached onData(), so its head is recorded here.
        captureHead(reply);
        if (!rest.isEmpty()) {
            buffered_ += rest.size();
            chunks_.push_back(std::move(rest));
        }
        finished_ = true;
        error_ = reply->error();
        // Qt reports its own transfer time-out as a cancel: tell the two apart here.
        timedOut_ = error_ == QNetworkReply::OperationCanceledError && !abortRequested_;
    }
    changed_.notify_all();
    reply_ = nullptr;
    reply->deleteLater();
}
