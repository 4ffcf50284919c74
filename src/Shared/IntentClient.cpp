#include "Shared/IntentClient.h"

#include <QDBusMessage>

IntentClient::IntentClient(QDBusConnection bus, int timeoutMs) : bus_(std::move(bus)), timeoutMs_(timeoutMs) {}

bool IntentClient::call(const QString &interface, const QString &method, const QVariantList &arguments) {
    if (!bus_.isConnected()) {
        lastError_ = QStringLiteral("no session bus");
        return false;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    message.setAutoStartService(false); // an intent never opens the program
    const QDBusMessage reply = bus_.call(message, QDBus::Block, timeoutMs_);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        lastError_ = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
        return false;
    }
    lastError_.clear();
    return true;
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
    return false;
}

bool IntentClient::show() { return call(appInterface, QStringLiteral("Show"), {}); }
