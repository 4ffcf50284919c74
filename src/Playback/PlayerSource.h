#pragma once
// The lock-screen bridge's source over the program's player, its mix presets, the media-server facade and
// the web radio. GUI thread.
#include "Playback/NowPlayingSource.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class PlaybackManager;
class PlexClient;
class Settings;
class WebRadio;

class PlayerSource : public NowPlayingSource {
public:
    // The player must outlive the source; `radio` may be null (no radio).
    PlayerSource(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings);
    ~PlayerSource() override;
    PlayerSource(const PlayerSource &) = delete;
    PlayerSource &operator=(const PlayerSource &) = delete;

    std::optional<Item> current() const override;
    int queueCount() const override;
    int index() const override;
    bool playWhenReady() const override;
    double speed() const override;
    qint64 durationMs() const override;
    qint64 positionMs() const override;
    bool shuffle() const override;
    Repeat repeatMode() const override;
    bool stemsPlaying() const override;
    double master() const override;
    std::optional<Preset> currentPreset() const override;
    Vocals vocals() const override;
    std::optional<QUrl> artUrl(const std::optional<QString> &thumb, int px) const override;
    void onChange(std::function<void()> fn) override;

    void play() override;
    void pause() override;
    void next() override;
    void previous() override;
    void seekTo(qint64 positionMs) override;
    void toggleShuffle() override;
    void setRepeat(Repeat mode) override;
    void setMaster(double level) override;
    void applyNextPreset() override;
    void toggleVocalsMute() override;
    void applyFullMix() override;
    void applyKaraokeMix() override;

    bool stationSet() const override;
    void radioPlay() override;
    void radioPause() override;
    void radioStop() override;
    void radioToggle() override;

private:
    PlaybackManager *pm_;
    PlexClient *plex_;
    QPointer<WebRadio> radio_;
    Settings *settings_;
    QList<QUuid> listeners_;
    QList<QMetaObject::Connection> masterLinks_; // the player tells no listener of the master volume
};
