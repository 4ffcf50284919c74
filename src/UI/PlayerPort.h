#pragma once
// What the screens' shell reads of the player: the current item's key and thumb, the play flag, the
// karaoke switch and the messages for the listener. The player's adapter implements it. GUI thread.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PlayerPort : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player's port comes from the program")
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY currentChanged)
    Q_PROPERTY(QString currentKey READ currentKey NOTIFY currentChanged)
    Q_PROPERTY(QString currentThumb READ currentThumb NOTIFY currentChanged)
    Q_PROPERTY(bool playWhenReady READ playWhenReady NOTIFY playWhenReadyChanged)
    Q_PROPERTY(bool karaoke READ karaoke NOTIFY karaokeChanged)
public:
    using QObject::QObject;

    // The rating key of the current queue item; empty when nothing is current.
    virtual QString currentKey() const = 0;
    // The current track's artwork key; empty when nothing is current or the track has none.
    virtual QString currentThumb() const = 0;
    virtual bool playWhenReady() const = 0;
    virtual bool karaoke() const = 0;
    bool hasCurrent() const { return !currentKey().isEmpty(); }

signals:
    void currentChanged();
    void playWhenReadyChanged();
    void karaokeChanged();
    // Every message the player reports, equal texts included.
    void message(const QString &text);
};
