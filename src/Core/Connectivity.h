#pragma once
// Network reachability: the observable flags `online` and `unmetered`, and listeners told once per
// change. Follows QNetworkInformation ("unknown" counts as online). GUI thread.
#include "Core/NetworkPath.h"
#include <QNetworkInformation>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

class Connectivity : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool online READ online NOTIFY onlineChanged)
    Q_PROPERTY(bool unmetered READ unmetered NOTIFY unmeteredChanged)
public:
    // Follows the system's reachability when `followSystem()` is on (the program); otherwise the flags
    // change only through the report and apply calls below (tests). Without `followNow` it starts on
    // the first `follow()`: loading the system's backend takes a millisecond or two the first frame
    // need not wait for.
    explicit Connectivity(QObject *parent = nullptr, bool followNow = true);
    // Starts following the system, once, when `followSystem()` is on.
    void follow();

    bool online() const { return online_; }
    bool unmetered() const { return unmetered_; }

    // Listeners run on the GUI thread after every change of either flag, in the order they were added,
    // once both flags hold their new values. They are never removed.
    void onChange(std::function<void()> listener);

    // The system reports reachability, medium and metering as separate signals; reports that arrive
    // within `coalesceMs` of the first are applied as one path, so one change announces once.
    void reportReachability(QNetworkInformation::Reachability reachability);
    void reportMedium(QNetworkInformation::TransportMedium medium);
    void reportMetered(bool metered);
    static constexpr int coalesceMs = 50;

    // Applies a whole path at once: stores the flags and tells observers and listeners when either
    // changed; nothing happens when both stay.
    void apply(const NetworkPath &path);

    // Process-wide: whether instances made from now on follow the system (on by default).
    static void setFollowSystem(bool follow);
    static bool followSystem();

signals:
    void onlineChanged();
    void unmeteredChanged();

private:
    void flush();

    bool online_ = true;
    bool unmetered_ = true;
    std::vector<std::function<void()>> listeners_;
    // The latest reports, waiting for the coalescing window to close.
    QNetworkInformation::Reachability reachability_ = QNetworkInformation::Reachability::Unknown;
    QNetworkInformation::TransportMedium medium_ = QNetworkInformation::TransportMedium::Unknown;
    bool metered_ = false;
    QTimer coalesce_;
    bool following_ = false;
};
