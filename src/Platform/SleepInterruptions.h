#pragma once
// The machine's sleep as an interruption: logind's PrepareForSleep on the system bus. Going to sleep
// begins one; waking ends it without "should resume", so the player stays paused. GUI thread.
#include "Platform/InterruptionSource.h"

#include <QDBusConnection>

class SleepInterruptions : public InterruptionSource {
    Q_OBJECT
public:
    // Listens on `bus` (the system bus; tests pass their own) to logind only. Without a bus, nothing.
    explicit SleepInterruptions(QDBusConnection bus, QObject *parent = nullptr);

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
};
