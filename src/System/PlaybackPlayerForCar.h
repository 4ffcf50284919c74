/*
 * Declares the adapter through which the car display reads and drives playback. It keeps no
 * playback state, just three pointers and the ids of the listeners added through it. Its
 * destructor withdraws none of them, so each listener has to be removed by id while the object
 * lives.
 */
#pragma once
// The car display's player over the program's player, now-playing controls and settings. GUI thread.
#include "Playback/StemSetting.h"
#include "System/PlayerForCar.h"

class PlaybackManager;
class NowPlaying;
class Settings;

class PlaybackPlayerForCar final : public PlayerForCar {
public:
    // The pointers are stored without a null test: now is used by toggleVocals() and cycleMix(),
    // settings by the member nextMixName(), and pm by nearly everything else.
    PlaybackPlayerForCar(PlaybackManager *pm, NowPlaying *now, Settings *settings)
        : pm_(pm), now_(now), settings_(settings) {}

    QUuid addListener(std::function<void()> fn) override;
    void removeListener(const QUuid &id) override;
    QUuid addMessageListener(std::function<void(const QString &)> fn) override;
    void removeMessageListener(const QUuid &id) override;
    bool hasListener(const QUuid &id) const override { return ids_.contains(id); }
    QList<QueueItem> queue() const override;
    int index() const override;
    bool shuffle() const override;
    bool repeatOn() const override;
    bool playsStems() const override;
    QStringList stemNames() const override;
    bool vocalsSilent() const override;
    QString nextMixName() const override;
    // The shown name of the preset that follows `mix` for a song with these stems.
    static QString nextMixName(const Settings &settings, const QStringList &stems, const Mix &mix);
    void playTracks(const QList<Track> &tracks, int start, bool shuffle) override;
    bool playItem(qint64 uid) override;
    void report(const QString &text) override;
    void toggleShuffle() override;
    void cycleRepeat() override;
    void toggleVocals() override;
    void cycleMix() override;
    bool playing() const override;
    qint64 positionMs() const override;
    qint64 durationMs() const override;
    void togglePlay() override;
    void skip(bool forward) override;

private:
    // Borrowed, not owned: all three objects must outlive this one.
    PlaybackManager *pm_;
    NowPlaying *now_;
    Settings *settings_;
    // Ids of change and message listeners together, from being added until being removed.
    QSet<QUuid> ids_;
};
