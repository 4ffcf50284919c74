#pragma once
// One streaming GET of a media range: the media network thread fills it as the answer arrives, the
// thread that asked for it (a decoder, a fill or a download worker) blocks on it and drains it.
// Any thread, as each method says.
#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class MediaNet;
class QNetworkAccessManager;

class MediaTransfer : public std::enable_shared_from_this<MediaTransfer> {
public:
    // How long a transfer may take: it fails as timed out past `deadlineMs` in all, or when, after its
    // head, fewer than `minBytesPerSec` arrive on average over a window of `windowMs` (windows in which
    // the reader let the buffer fill do not count). Zero switches a check off.
    struct Pace {
        int deadlineMs = 0;
        int windowMs = 0;
        qint64 minBytesPerSec = 0;
    };

    struct Head {
        int status = 0;
        QByteArray contentRange;   // empty when absent
        qint64 contentLength = -1; // -1 when absent
    };

    // Asking thread: blocks until the status and headers are in (true) or the request ended without
    // an answer (false; see error()).
    bool waitHead(Head *head);
    // Asking thread: blocks until more body bytes or the end arrive; false at the end.
    bool take(QByteArray *chunk);
    // After the end.
    QNetworkReply::NetworkError error() const;
    bool timedOut() const; // no data for the request's transfer time-out, or too slow for its pace
    bool aborted() const;  // ended by abort()
    bool finished() const;
    // Any thread: stops the request; the asking thread then sees the end.
    void abort();

private:
    friend class MediaNet;
    MediaTransfer(MediaNet *net, const QNetworkRequest &request, Pace pace)
        : net_(net), request_(request), pace_(pace) {}

    // Media network thread only.
    void start(QNetworkAccessManager *nam);
    void onData();
    void onFinished();
    void captureHead(QNetworkReply *reply);
    void checkPace();
    // Any thread: ends a transfer that never reached the network.
    void endWithoutAnswer();

    // Body bytes held before the network thread stops reading from the socket.
    static constexpr qsizetype maxBuffered = 4 << 20;

    MediaNet *net_;
    QNetworkRequest request_; // written before the hand-off, read on the network thread
    const Pace pace_;
    QPointer<QNetworkReply> reply_; // network thread only
    qint64 startedMs_ = 0;          // network thread only, like the window below
    qint64 windowStart_ = 0;        // bytes received when the window began (at the head, then each window)
    qint64 windowStartMs_ = 0;
    bool pausedInWindow_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool headSet_ = false;
    Head head_;
    std::deque<QByteArray> chunks_;
    qsizetype buffered_ = 0;
    qint64 received_ = 0;
    bool paused_ = false;
    bool finished_ = false;
    bool abortRequested_ = false;
    bool timedOut_ = false;
    QNetworkReply::NetworkError error_ = QNetworkReply::NoError;
};
