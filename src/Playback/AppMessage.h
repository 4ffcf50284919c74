#pragma once
// A message for the listener; every report makes a new one, so repeating a text is still news.
// Any thread (a plain value).
#include <QMetaType>
#include <QString>
#include <QUuid>

struct AppMessage {
    Q_GADGET
    Q_PROPERTY(QUuid id MEMBER id)
    Q_PROPERTY(QString text MEMBER text)
public:
    QUuid id;
    QString text;

    bool operator==(const AppMessage &) const = default;
};
