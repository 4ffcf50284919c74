/*
 * Carries one confirmation alert as a plain value: a non-null id makes it live, QML reads the
 * texts through properties, and the callback stays on the C++ side.
 */
#pragma once
// A confirmation alert request. GUI thread.
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

struct OverlayConfirm {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(bool hasMessage READ hasMessage)
    Q_PROPERTY(QString message READ messageText)
    Q_PROPERTY(QString button MEMBER button)
    Q_PROPERTY(bool destructive MEMBER destructive)
public:
    QUuid id; // null: no alert
    QString title;
    // Held as an optional so that an empty message still counts as one; only nullopt makes
    // hasMessage false.
    std::optional<QString> message;
    QString button;
    bool destructive = false;
    std::function<void()> run;
    bool active() const { return !id.isNull(); }
    bool hasMessage() const { return message.has_value(); }
    QString messageText() const { return message.value_or(QString()); }
};
