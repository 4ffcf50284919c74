#pragma once
// Lets a plain worker thread wait for a stream address that is made on the GUI thread: the request is
// queued to `home`'s thread and waited for, at most the time-out, and given up at release. `wait`:
// worker threads only (refused on `home`'s, the application's and the network's threads); the rest:
// any thread.
#include "Plex/Track.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class StreamAddressBridge {
public:
    using Make = std::function<QCoro::Task<std::optional<QUrl>>(Track)>;

    // `make` runs on `home`'s thread; `network` is the thread of the requests it makes (may be null).
    StreamAddressBridge(QObject *home, const QObject *network, Make make, int timeoutMs);
    ~StreamAddressBridge();
    StreamAddressBridge(const StreamAddressBridge &) = delete;
    StreamAddressBridge &operator=(const StreamAddressBridge &) = delete;

    std::optional<QUrl> wait(const Track &track);
    void setTimeout(int ms) { timeoutMs_ = ms; }
    // Wakes every waiter and refuses new ones.
    void release();

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable woken;
        bool closed = false;
    };

    QObject *const home_;
    const QPointer<const QObject> network_;
    const Make make_;
    const std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
    std::atomic<int> timeoutMs_;
};
