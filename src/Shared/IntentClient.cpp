/*
 * Turns a mix action or a window request into one blocking D-Bus call and reports whether it was
 * answered. Both send and show go through call, which records the failure text, and then through
 * callStarting, which picks the waiting time.
 */
#include "Shared/IntentClient.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <algorithm>

IntentClient::IntentClient(QDBusConnection bus, int timeoutMs) : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

bool IntentClient::call(const QString &interface, const QString &method, const QVariantList &arguments) {
    if (!bus_.isConnected()) {
        lastError_ = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = callStarting(bus_, message, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // Some errors carry only a name, so that stands in when the message is empty.
        lastError_ = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    lastError_.clear();
    return true;
}

QDBusMessage IntentClient::callStarting(QDBusConnection bus, QDBusMessage message, int timeoutMs) {
    // The program's start (its window, its keychain) takes longer than an answer.
    QDBusConnectionInterface *names = bus.interface();
    // Asked before the call, because the call itself may start the program. The interface pointer
    // is null without a connection.
    const bool running = names && names->isServiceRegistered(service).value();
    message.setAutoStartService(true);
    // With 5000 ms given, a closed program gets 60000 ms; a caller's longer wait, say 90000 ms, is
    // kept.
    return bus.call(message, QDBus::Block, running ? timeoutMs : std::max(timeoutMs, startTimeoutMs));
}

bool IntentClient::send(const MixAction &action) {
    switch (action.kind) {
    case MixAction::Kind::nudge:
        return call(intentsInterface, QStringLiteral("NudgeStem"), {action.stem, action.steps});
    case MixAction::Kind::mute:
        return call(intentsInterface, QStringLiteral("MuteStem"), {action.stem});
    case MixAction::Kind::cycle:
        return call(intentsInterface, QStringLiteral("CycleMix"), {});
    case MixAction::Kind::playPause:
        return call(intentsInterface, QStringLiteral("PlayPause"), {});
    }
    // Only a kind outside the four enumerators gets here.
    return false;
}

bool IntentClient::show() { return call(appInterface, QStringLiteral("Show"), {}); }
