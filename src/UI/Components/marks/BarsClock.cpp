#include "UI/Components/marks/BarsClock.h"

#include <QDateTime>
#include <cmath>
#include <numbers>

namespace {
constexpr qint64 kReferenceMs = 978307200000; // 2001-01-01 00:00 UTC
}

BarsClock::BarsClock(QObject *parent) : QObject(parent) {
    timer_.setInterval(intervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &BarsClock::tick);
}

double BarsClock::phaseAt(qint64 msSinceEpoch) {
    const qint64 periodMs = qint64(periodSec * 1000);
    // Reduced first, so the double keeps its precision however late the clock reads.
    qint64 within = (msSinceEpoch - kReferenceMs) % periodMs;
    if (within < 0)
        within += periodMs;
    return double(within) / 1000.0 * 2 * std::numbers::pi / periodSec;
}

double BarsClock::level(int bar, double phase, bool playing) {
    if (!playing)
        return 0.3 + 0.15 * bar;
    return std::abs(std::sin(1.9 * bar + phase)) * 0.65 + 0.35;
}

void BarsClock::hold(QObject *bar, bool on) {
    if (!bar)
        return;
    if (on && !holders_.contains(bar)) {
        holders_.insert(bar);
        connect(bar, &QObject::destroyed, this, [this, bar] {
            holders_.remove(bar);
            follow();
        });
    } else if (!on && holders_.remove(bar)) {
        disconnect(bar, &QObject::destroyed, this, nullptr);
    }
    follow();
}

void BarsClock::follow() {
    const bool want = !holders_.isEmpty();
    if (want == timer_.isActive())
        return;
    if (want) {
        // Read by the bars as they bind; announced from the first tick on. Emitting here, inside the
        // bar's own change handler, would re-enter its bindings.
        phase_ = phaseAt(QDateTime::currentMSecsSinceEpoch());
        timer_.start();
    } else {
        timer_.stop();
    }
    emit runningChanged();
}

void BarsClock::tick() {
    ++ticks_;
    phase_ = phaseAt(QDateTime::currentMSecsSinceEpoch());
    emit phaseChanged();
}
