/*
 * Carries one alert with text entry as a plain value: a non-null id makes it live, QML reads the
 * texts through properties, and the callback stays on the C++ side.
 */
#pragma once
// An alert with a text field. GUI thread.
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

struct OverlayPrompt {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool hasMessage READ hasMessage)
    Q_PROPERTY(QString message READ messageText)
    Q_PROPERTY(QString initial MEMBER initial)
    Q_PROPERTY(QString button MEMBER button)
    Q_PROPERTY(QString placeholder MEMBER placeholder)
public:
    QUuid id; // null: no prompt
    QString title;
    std::optional<QString> message;
    QString initial;
    QString button;
    QString placeholder;
    // Gets the entered text already trimmed and never empty, since acceptPrompt skips the call
    // otherwise; may itself be unset.
    std::function<void(const QString &)> run;
    bool active() const { return !id.isNull(); }
    bool hasMessage() const { return message.has_value(); }
    QString messageText() const { return message.value_or(QString()); }
};
