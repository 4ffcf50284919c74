#pragma once
// The player as the car display uses it: its callbacks, queue, modes, stems and commands. GUI thread.
#include "Playback/QueueItem.h"

#include <QStringList>
#include <QUuid>
#include <functional>

class PlayerForCar {
public:
    virtual ~PlayerForCar() = default;
    virtual QUuid addListener(std::function<void()> fn) = 0;
    virtual void removeListener(const QUuid &id) = 0;
    virtual QUuid addMessageListener(std::function<void(const QString &)> fn) = 0;
    virtual void removeMessageListener(const QUuid &id) = 0;
    virtual bool hasListener(const QUuid &id) const = 0;

    virtual QList<QueueItem> queue() const = 0;
    virtual int index() const = 0;
    virtual bool shuffle() const = 0;
    virtual bool repeatOn() const = 0;
    virtual bool playsStems() const = 0;
    virtual QStringList stemNames() const = 0;
    virtual bool vocalsSilent() const = 0;
    // The shown name of the preset the next mix cycle applies.
    virtual QString nextMixName() const = 0;

    virtual void playTracks(const QList<Track> &tracks, int start, bool shuffle) = 0;
    // Plays the queue item with this uid from its start, where it stands now; false when it left the queue.
    virtual bool playItem(qint64 uid) = 0;
    virtual void report(const QString &text) = 0;
    virtual void toggleShuffle() = 0;
    virtual void cycleRepeat() = 0;
    virtual void toggleVocals() = 0;
    virtual void cycleMix() = 0;
    // The transport the car's own now-playing screen draws: play wanted, play or pause, next or back.
    virtual bool playing() const = 0;
    // Where the current song is and how long it lasts, in ms (0 when unknown).
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual void togglePlay() = 0;
    virtual void skip(bool forward) = 0;
};
