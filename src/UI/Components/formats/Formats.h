#pragma once
// Durations and sizes as text: a clock, a length in words, a storage size. Any thread; QML reaches
// them as `Formats.formatDuration(ms)` and friends.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Formats : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // "m:ss", or "h:mm:ss" from one hour; negative values read as 0.
    Q_INVOKABLE static QString formatDuration(qint64 ms);
    // "12 minutes", "1 minute", "1 hr 0 min".
    Q_INVOKABLE static QString formatMinutes(qint64 ms);
    // Decimal units: "12 MB" below 1 000 000 000 bytes, else "1.2 GB".
    Q_INVOKABLE static QString gb(qint64 bytes);
};
