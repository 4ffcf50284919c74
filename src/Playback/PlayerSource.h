#pragma once
// The lock-screen bridge's source over the program's player, mix presets, media-server facade and web
// radio. GUI thread.
#include "Playback/NowPlayingSource.h"

class PlaybackManager;
class PlexClient;
class Settings;
class WebRadio;

class PlayerSource : public NowPlayingSource {
public:
    PlayerSource(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings);

    // Until the player keeps a queue, these answer as a player with nothing queued.
    std::optional<Item> current() const override { return std::nullopt; }
    int queueCount() const override { return 0; }
    int index() const override { return -1; }
    bool playWhenReady() const override { return false; }
    double speed() const override;
    qint64 durationMs() const override { return 0; }
    qint64 positionMs() const override { return 0; }
    bool shuffle() const override { return false; }
    Repeat repeatMode() const override { return Repeat::Off; }
    bool stemsPlaying() const override { return false; }
    std::optional<Preset> currentPreset() const override { return std::nullopt; }
    Vocals vocals() const override { return {}; }
    std::optional<QUrl> artUrl(const std::optional<QString> &thumb, int px) const override;
    void onChange(std::function<void()>) override {}

    void play() override {}
    void pause() override {}
    void next() override {}
    void previous() override {}
    void seekTo(qint64) override {}
    void toggleShuffle() override {}
    void setRepeat(Repeat) override {}
    void applyNextPreset() override {}
    void toggleVocalsMute() override {}
    void applyFullMix() override {}
    void applyKaraokeMix() override {}

    bool stationSet() const override { return false; }
    void radioPlay() override {}
    void radioPause() override {}
    void radioStop() override {}
    void radioToggle() override {}

private:
    PlaybackManager *pm_;
    PlexClient *plex_;
    WebRadio *radio_;
    Settings *settings_;
};
