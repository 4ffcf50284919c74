#pragma once
// A toast: text and symbol, with a fresh id each time, so two equal toasts are two changes. GUI thread.
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

// The symbol of a toast that tells of a failure.
inline const QString kWarning = QStringLiteral("exclamationmark.triangle");

struct OverlayHud {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(bool active READ active)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString icon MEMBER icon)
public:
    QUuid id; // null: no toast
    QString text;
    QString icon;
    bool active() const { return !id.isNull(); }
    bool operator==(const OverlayHud &) const = default;
};
