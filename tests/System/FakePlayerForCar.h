/*
 * Stands in for the car's player in tests: the state is public data that a test writes, and the
 * getters hand it straight back. Commands append a line to one shared log and then run the change
 * listeners before they return, so a test can check both right after the call. Messages go to a
 * second set of listeners. Fields written directly tell nobody, so a test calls changed() itself
 * when the listeners should hear of it.
 */
#pragma once
// A car player whose state the test sets; its commands are logged. Test thread.
#include "System/PlaybackPlayerForCar.h"
#include "System/PlayerForCar.h"

#include <QHash>

// A player whose state the test sets; commands are logged.
class FakePlayerForCar final : public PlayerForCar {
public:
    QUuid addListener(std::function<void()> fn) override {
        const QUuid id = QUuid::createUuid();
        listeners.insert(id, std::move(fn));
        return id;
    }
    void removeListener(const QUuid &id) override { listeners.remove(id); }
    QUuid addMessageListener(std::function<void(const QString &)> fn) override {
        const QUuid id = QUuid::createUuid();
        messages.insert(id, std::move(fn));
        return id;
    }
    void removeMessageListener(const QUuid &id) override { messages.remove(id); }
    // One question covers both kinds of listener, so a test can tell that an id of either kind was
    // removed.
    bool hasListener(const QUuid &id) const override { return listeners.contains(id) || messages.contains(id); }
    QList<QueueItem> queue() const override { return items; }
    int index() const override { return at; }
    bool shuffle() const override { return shuffled; }
    bool repeatOn() const override { return repeat; }
    bool playsStems() const override { return stemsOn; }
    QStringList stemNames() const override { return stems; }
    bool vocalsSilent() const override { return silent; }
    // The program's own naming over this player's stems and mix.
    QString nextMixName() const override {
        // Without settings the name is empty, so a test that does not care about mix names need
        // not supply any.
        return settings ? PlaybackPlayerForCar::nextMixName(*settings, stems, mix) : QString();
    }
    void playTracks(const QList<Track> &tracks, int start, bool shuffle) override {
        // Three tracks from the first one, shuffled, log as "play 3 from 0 shuffled". The shuffle
        // flag goes into the log and leaves the shuffled field alone.
        calls << QStringLiteral("play %1 from %2%3").arg(tracks.size()).arg(start).arg(shuffle ? " shuffled" : "");
        changed();
    }
    bool playItem(qint64 uid) override {
        // The first item with this uid wins. An unknown uid is logged too, but returns false and
        // tells no listener, as nothing changed.
        for (const QueueItem &i : items)
            if (i.uid == uid) {
                calls << "item " + i.track.title;
                changed();
                return true;
            }
        calls << QStringLiteral("item gone");
        return false;
    }
    void report(const QString &text) override {
        calls << "report " + text;
        // The loop runs over a copy, so a callback may add or remove listeners, itself included,
        // without upsetting the iteration. One removed meanwhile is still called in this round.
        const auto all = messages;
        for (const auto &fn : all)
            fn(text);
    }
    // The commands change the state and tell the listeners before they return, as the program's player does.
    void toggleShuffle() override {
        calls << "shuffle";
        shuffled = !shuffled;
        changed();
    }
    void cycleRepeat() override {
        calls << "repeat";
        // Repeat has two states here, so a second call is back where it began.
        repeat = !repeat;
        changed();
    }
    void toggleVocals() override {
        calls << "vocals";
        silent = !silent;
        changed();
    }
    void cycleMix() override {
        // The mix field stays as the test set it; the log line and the notice are the whole
        // effect.
        calls << "mix";
        changed();
    }
    bool playing() const override { return isPlaying; }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    void togglePlay() override {
        // The log names what the press would do, judged by isPlaying, which stays under the test's
        // control: two presses in a row log the same word.
        calls << (isPlaying ? "pause" : "play");
        changed();
    }
    void skip(bool forward) override {
        calls << (forward ? "next" : "previous");
        changed();
    }
    void changed() {
        // A copy for the same reason as in report(): listeners may unregister while they are being
        // called.
        const auto all = listeners;
        for (const auto &fn : all)
            fn();
    }

    QHash<QUuid, std::function<void()>> listeners;
    QHash<QUuid, std::function<void(const QString &)>> messages;
    QList<QueueItem> items;
    // Points at no item, to match the queue that starts empty.
    int at = -1;
    bool shuffled = false, repeat = false, stemsOn = false, silent = false, isPlaying = false;
    qint64 position = 0, duration = 0;
    QStringList stems;
    Settings *settings = nullptr; // set by the test before a mix name is asked for
    Mix mix;
    QStringList calls;
};
