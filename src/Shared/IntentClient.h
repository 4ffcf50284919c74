#pragma once
// Sends intents and the window request to the program over the session bus. A closed program is started
// by the bus (its service file); a call finds no answer only when it cannot be started. GUI thread of its
// process.
#include "Shared/MixAction.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

class IntentClient {
public:
    static inline const QString service = QStringLiteral("org.quavora.Quavora");
    static inline const QString path = QStringLiteral("/org/quavora/Quavora");
    static inline const QString intentsInterface = QStringLiteral("org.quavora.Intents1");
    static inline const QString appInterface = QStringLiteral("org.quavora.App1");
    // How long a call may wait for the program's answer.
    static constexpr int defaultTimeoutMs = 5000;
    // How long it may wait when the bus has to start the program first.
    static constexpr int startTimeoutMs = 60000;

    // Sends `message` to the program, starting it when nobody holds its name; waits `timeoutMs` for a
    // running program's answer, `startTimeoutMs` for one being started.
    static QDBusMessage callStarting(QDBusConnection bus, QDBusMessage message, int timeoutMs);

    explicit IntentClient(QDBusConnection bus = QDBusConnection::sessionBus(), int timeoutMs = defaultTimeoutMs);
    virtual ~IntentClient() = default;

    // True when the running program took the action (or the request); false when nobody answered.
    // Virtual so a test can record what a widget asks for.
    virtual bool send(const MixAction &action);
    bool show();
    // Why the last call found no answer; empty after one that was answered.
    QString lastError() const { return lastError_; }

private:
    bool call(const QString &interface, const QString &method, const QVariantList &arguments);

    QDBusConnection bus_;
    int timeoutMs_;
    QString lastError_;
};
