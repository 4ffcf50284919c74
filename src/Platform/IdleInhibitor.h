#pragma once
// Holds off automatic idle suspend while work runs that should finish: logind's "idle" inhibitor lock
// in "block" mode on the system bus. A suspend the listener asks for still happens. Without a bus or
// logind nothing is held. GUI thread.
#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

class IdleInhibitor : public QObject {
    Q_OBJECT
public:
    IdleInhibitor(QDBusConnection bus, QString why, QObject *parent = nullptr);
    // Closes the lock's descriptor, which releases it.
    ~IdleInhibitor() override;

    // On: asks for the lock unless it is held or asked for. Off: releases it (an answer still on its
    // way is dropped when it arrives).
    void hold(bool on);
    // Whether the lock's descriptor is open.
    bool held() const { return fd_ >= 0; }

signals:
    void heldChanged();

private:
    void answered(QDBusPendingCallWatcher *call);
    void release();

    QDBusConnection bus_;
    const QString why_;
    bool wanted_ = false;
    bool asking_ = false;
    int fd_ = -1;
};
