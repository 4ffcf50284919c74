#include "Plex/StreamAddressBridge.h"

#include "Core/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

namespace {
const QString bridgeTag = QStringLiteral("plex");
}

StreamAddressBridge::StreamAddressBridge(QObject *home, const QObject *network, Make make, int timeoutMs)
    : home_(home), network_(network), make_(std::move(make)), timeoutMs_(timeoutMs) {}

StreamAddressBridge::~StreamAddressBridge() { release(); }

std::optional<QUrl> StreamAddressBridge::wait(const Track &track) {
    QThread *const here = QThread::currentThread();
    const QCoreApplication *app = QCoreApplication::instance();
    // The answer is made on the home thread: waiting for it there could never end.
    if (here == home_->thread() || (app && here == app->thread()) || (network_ && here == network_->thread())) {
        Log::e(bridgeTag, QStringLiteral("stream address asked for on the GUI or network thread; refused"));
        return std::nullopt;
    }
    struct Box {
        bool done = false;
        std::optional<QUrl> url;
    };
    const std::shared_ptr<Gate> gate = gate_;
    const auto box = std::make_shared<Box>();
    {
        std::lock_guard guard(gate->mutex);
        if (gate->closed)
            return std::nullopt;
    }
    // Handed to the home thread, where the clients' requests live; the box and the gate outlive a
    // caller that stopped waiting, and nothing runs once the home object is gone.
    QMetaObject::invokeMethod(
        home_,
        [make = make_, gate, box, track] {
            [](Make make, std::shared_ptr<Gate> gate, std::shared_ptr<Box> box, Track track) -> QCoro::Task<> {
                std::optional<QUrl> url;
                try {
                    url = co_await make(std::move(track));
                } catch (...) {
                    // the maker never fails; an unexpected error still has to wake the waiter
                }
                std::lock_guard guard(gate->mutex);
                box->url = std::move(url);
                box->done = true;
                gate->woken.notify_all();
            }(make, gate, box, track);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(gate->mutex);
    const int limitMs = timeoutMs_;
    const bool answered =
        gate->woken.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return box->done || gate->closed; });
    if (!answered) {
        lock.unlock();
        Log::e(bridgeTag, QStringLiteral("stream address not ready after %1 ms; given up").arg(limitMs));
        return std::nullopt;
    }
    return box->done ? box->url : std::nullopt;
}

void StreamAddressBridge::release() {
    std::lock_guard guard(gate_->mutex);
    gate_->closed = true;
    gate_->woken.notify_all();
}
