#pragma once
// Whether any of the listener's servers answers from where the machine is now: the car display browses
// the servers at home and prefers downloads away. GUI thread; `last()` from any thread.
#include "Core/AsyncLock.h"
#include "Core/UnfairLock.h"

#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

class Settings;
class Connectivity;
class Delays;
class QNetworkAccessManager;

class HomeReach : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool home READ home NOTIFY homeChanged)
public:
    // `clock` answers monotonic nanoseconds (uptime by default); `delays` runs the re-probe after a
    // network change (event-loop timers by default).
    HomeReach(Settings *settings, Connectivity *net, std::function<qint64()> clock = {}, Delays *delays = nullptr,
              QObject *parent = nullptr);
    ~HomeReach() override;

    // The answer kept from a pass under `keepNanos` old, or a new pass. Passes run one at a time; callers
    // that arrive together share one. Never throws.
    QCoro::Task<bool> reachable();

    // The published answer: true until a pass says otherwise.
    bool home() const { return home_; }
    // The latest answer (true at start).
    bool last() const {
        UnfairGuard g(stamp_);
        return last_;
    }
    // Called after `home` changed, in the order added; never removed.
    void onHomeChange(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

    // The addresses one pass asks, in order (media servers, then the stem server unless it is off).
    QStringList probeUrls() const;

    static constexpr qint64 keepNanos = 20'000'000'000;
    static constexpr int reprobeMs = 1500;
    static constexpr int transferTimeoutMs = 2000;
    static constexpr int overallTimeoutMs = 2500;

signals:
    void homeChanged();

private:
    QCoro::Task<bool> pass();
    QCoro::Task<bool> probe(QStringList urls);
    void publish(bool answer);

    Settings *settings_;
    std::function<qint64()> clock_;
    Delays *delays_;
    QNetworkAccessManager *nam_;
    AsyncLock lock_;
    mutable UnfairLock stamp_;
    qint64 checkedAt_ = 0; // 0: nothing kept
    bool last_ = true;
    bool home_ = true;
    std::vector<std::function<void()>> listeners_;
};
