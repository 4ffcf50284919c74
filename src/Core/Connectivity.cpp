#include "Core/Connectivity.h"
#include "Core/Log.h"

#include <atomic>

namespace {
std::atomic<bool> g_followSystem{true};
const QString netTag = QStringLiteral("net");
} // namespace

void Connectivity::setFollowSystem(bool follow) { g_followSystem = follow; }
bool Connectivity::followSystem() { return g_followSystem; }

Connectivity::Connectivity(QObject *parent, bool followNow) : QObject(parent) {
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(coalesceMs);
    connect(&coalesce_, &QTimer::timeout, this, &Connectivity::flush);
    if (followNow)
        follow();
}

void Connectivity::follow() {
    if (following_ || !followSystem())
        return;
    following_ = true;
    // The platform's default backend first (NetworkManager on Linux); else any that knows reachability.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    QNetworkInformation *info = QNetworkInformation::instance();
    if (!info) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            Log::i(netTag,
                   QStringLiteral("no network reachability backend: the network counts as online and unmetered"));
        return;
    }
    // Queued: the backend may signal from its own thread; the flags change on ours.
    connect(info, &QNetworkInformation::reachabilityChanged, this, &Connectivity::reportReachability,
            Qt::QueuedConnection);
    connect(info, &QNetworkInformation::transportMediumChanged, this, &Connectivity::reportMedium,
            Qt::QueuedConnection);
    connect(info, &QNetworkInformation::isMeteredChanged, this, &Connectivity::reportMetered, Qt::QueuedConnection);
    // The first state arrives like any later change, after the owner has added its listeners.
    reachability_ = info->reachability();
    medium_ = info->transportMedium();
    metered_ = info->isMetered();
    coalesce_.start();
}

void Connectivity::onChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

void Connectivity::reportReachability(QNetworkInformation::Reachability reachability) {
    reachability_ = reachability;
    if (!coalesce_.isActive())
        coalesce_.start();
}

void Connectivity::reportMedium(QNetworkInformation::TransportMedium medium) {
    medium_ = medium;
    if (!coalesce_.isActive())
        coalesce_.start();
}

void Connectivity::reportMetered(bool metered) {
    metered_ = metered;
    if (!coalesce_.isActive())
        coalesce_.start();
}

void Connectivity::flush() {
    NetworkPath path;
    // Unknown (no answer yet, or a backend that cannot tell) and a local network both count as online.
    path.satisfied = reachability_ != QNetworkInformation::Reachability::Disconnected;
    path.expensive = metered_ || medium_ == QNetworkInformation::TransportMedium::Cellular;
    apply(path);
}

void Connectivity::apply(const NetworkPath &path) {
    const bool online = path.satisfied;
    const bool unmetered = online && !path.expensive && !path.constrained;
    if (online == online_ && unmetered == unmetered_)
        return;
    const bool onlineMoved = online != online_;
    const bool unmeteredMoved = unmetered != unmetered_;
    online_ = online;
    unmetered_ = unmetered;
    Log::i(netTag, QStringLiteral("online %1, unmetered %2")
                       .arg(online ? QStringLiteral("yes") : QStringLiteral("no"),
                            unmetered ? QStringLiteral("yes") : QStringLiteral("no")));
    if (onlineMoved)
        emit onlineChanged();
    if (unmeteredMoved)
        emit unmeteredChanged();
    // A copy: a listener may add another, which then waits for the next change.
    const auto listeners = listeners_;
    for (const auto &listener : listeners)
        listener();
}
