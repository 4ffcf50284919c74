#pragma once
// The media network thread: one long-lived QNetworkAccessManager on a thread of its own with an
// event loop, so media fetches never wait on (or stall) the GUI thread. Any thread.
#include "Cache/MediaTransfer.h"

#include <QNetworkRequest>
#include <QThread>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class MediaTransfer;
class QNetworkAccessManager;
class MediaNetWorker;

class MediaNet {
public:
    // Takes over `session` (made on this thread, not used yet) and moves it onto the "media-net"
    // thread; null makes a session of its own.
    explicit MediaNet(QNetworkAccessManager *session);
    // Aborts what is in flight, deletes the session on its thread and stops the thread.
    ~MediaNet();
    MediaNet(const MediaNet &) = delete;
    MediaNet &operator=(const MediaNet &) = delete;

    // Starts a GET on the network thread; the caller reads the answer from the transfer. Redirects
    // are followed within the request's origin only: media addresses carry tokens.
    std::shared_ptr<MediaTransfer> get(QNetworkRequest request, MediaTransfer::Pace pace = {});
    // Runs `fn` on the network thread; false (and `fn` dropped) once the thread has stopped.
    bool post(std::function<void()> fn);

private:
    friend class MediaNetWorker;
    void drain();    // network thread
    void shutdown(); // network thread

    QThread thread_;
    MediaNetWorker *worker_ = nullptr;
    QNetworkAccessManager *nam_ = nullptr; // lives on thread_
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool stopped_ = false;
};
