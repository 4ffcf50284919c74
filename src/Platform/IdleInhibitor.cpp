#include "Platform/IdleInhibitor.h"

#include "Core/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <fcntl.h>
#include <unistd.h>

IdleInhibitor::IdleInhibitor(QDBusConnection bus, QString why, QObject *parent)
    : QObject(parent), bus_(std::move(bus)), why_(std::move(why)) {}

IdleInhibitor::~IdleInhibitor() {
    if (fd_ >= 0)
        ::close(fd_);
}

void IdleInhibitor::hold(bool on) {
    wanted_ = on;
    if (!on) {
        release();
        return;
    }
    if (fd_ >= 0 || asking_ || !bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle") << QStringLiteral("Quavora") << why_ << QStringLiteral("block");
    asking_ = true;
    // Answered on this thread through the watcher: the GUI thread never waits for the bus.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &IdleInhibitor::answered);
}

void IdleInhibitor::answered(QDBusPendingCallWatcher *call) {
    call->deleteLater();
    asking_ = false;
    const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // The answer's own copy of the descriptor goes now, not when the watcher is deleted: until every
    // copy is closed the lock stays held.
    static_cast<QDBusPendingCall &>(*call) = QDBusPendingCall::fromCompletedCall(QDBusMessage());
    if (reply.isError()) {
        Log::i(QStringLiteral("inhibit"), QStringLiteral("no idle inhibitor: ") + reply.error().name());
        return;
    }
    const QDBusUnixFileDescriptor fd = reply.value();
    if (!fd.isValid())
        return;
    if (!wanted_)
        return; // released meanwhile; the reply's descriptor closes with it
    fd_ = ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd_ >= 0)
        emit heldChanged();
}

void IdleInhibitor::release() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    emit heldChanged();
}
