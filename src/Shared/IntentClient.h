#pragma once
// Sends intents and the window request to the running program over the session bus. It never starts the
// program: with nobody holding the name a call simply finds no answer. GUI thread of its process.
#include "Shared/MixAction.h"

#include <QDBusConnection>
#include <QString>

class IntentClient {
public:
    static inline const QString service = QStringLiteral("org.quavora.Quavora");
    static inline const QString path = QStringLiteral("/org/quavora/Quavora");
    static inline const QString intentsInterface = QStringLiteral("org.quavora.Intents1");
    static inline const QString appInterface = QStringLiteral("org.quavora.App1");
    // How long a call may wait for the program's answer.
    static constexpr int defaultTimeoutMs = 5000;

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
