#pragma once
// What the screens' shell reads of the player: the current item's key and thumb, the play flag, the
// karaoke switch, the live mix and the messages for the listener. The player's adapter implements it.
// GUI thread.
#include "Playback/SourceKind.h"
#include "Playback/StemSetting.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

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

    // The mixer: what the current item plays from, its stems in the player's order ("mix" alone for
    // the original file), the live mix and the song's saved mix. mixStateChanged() covers all four.
    virtual SourceKind source() const = 0;
    virtual QStringList stemNames() const = 0;
    virtual Mix mix() const = 0;
    virtual std::optional<Mix> songMix() const = 0;
    // Per-stem levels of the audio heard now, at most out.size(); false when nothing is heard.
    virtual bool levelsNow(std::vector<float> &out) const = 0;
    virtual void setStemLevel(const QString &stem, float level) = 0;
    virtual void toggleMute(const QString &stem) = 0;
    virtual void toggleSolo(const QString &stem) = 0;
    // Saves (none: removes) the current song's mix.
    virtual void setSongMix(const std::optional<Mix> &mix) = 0;
    // The live mix and the mix carried to following songs, pushed to the engine.
    virtual void applyMix(const Mix &mix) = 0;

signals:
    void currentChanged();
    void playWhenReadyChanged();
    void karaokeChanged();
    void mixStateChanged();
    // Every message the player reports, equal texts included.
    void message(const QString &text);
};
