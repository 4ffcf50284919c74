/*
 * Subscribes to logind's sleep signal on construction and re-emits each one as an interruption.
 */
#include "Platform/SleepInterruptions.h"

SleepInterruptions::SleepInterruptions(QDBusConnection bus, QObject *parent)
    : InterruptionSource(parent), bus_(std::move(bus)) {
    if (bus_.isConnected())
        bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                     SLOT(prepareForSleep(bool)));
}

void SleepInterruptions::prepareForSleep(bool sleeping) {
    // Reason and options stay absent, so listeners can tell sleep from waking by the type alone.
    Interruption i;
    i.type = sleeping ? Interruption::began : Interruption::ended;
    emit interrupted(i);
}
