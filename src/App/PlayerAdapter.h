#pragma once
// The screens' player port over the program's player: the current item, the queue's position, length
// and insertion, the saved song mixes, the engine's meter levels, the transport, the quality badge
// (with the stem server's effective quality), the output route with the equaliser's profile, and the
// waveform's bar values, recomputed when the waveform, the stems or the mix change. GUI thread.
#include "UI/Components/services/PlayerPort.h"

class EqController;
class PlaybackManager;
class Settings;
class StemServer;

class PlayerAdapter final : public PlayerPort {
public:
    PlayerAdapter(PlaybackManager &player, EqController &eq, StemServer &stems, Settings &settings,
                  QObject *parent = nullptr);

    QString currentKey() const override;
    QString currentThumb() const override;
    bool playWhenReady() const override;
    bool karaoke() const override;
    std::optional<Track> currentTrack() const override;
    int index() const override;
    int queueLength() const override;
    void insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) override;
    std::optional<Mix> savedMix(const QString &ratingKey) const override;
    SourceKind source() const override;
    QStringList stemNames() const override;
    Mix mix() const override;
    std::optional<Mix> songMix() const override;
    bool levelsNow(std::vector<float> &out) const override;
    void setStemLevel(const QString &stem, float level) override;
    void toggleMute(const QString &stem) override;
    void toggleSolo(const QString &stem) override;
    void setSongMix(const std::optional<Mix> &mix) override;
    void applyMix(const Mix &mix) override;

    OutputHealth outputHealth() const override;
    qint64 positionMs() const override;
    void play() override;
    void pause() override;
    void next() override;
    void previous() override;
    void nextAlbum() override;
    void toggleShuffle() override;
    void cycleRepeat() override;
    void setSpeed(double speed) override;
    void setMaster(double level) override;
    void seek(qint64 ms) override;
    void setKaraoke(bool on) override;
    void setKaraokeVocals(int vocals) override;
    void setKaraokeSoftDb(int db, bool engage) override;
    QList<QueueItem> queue() const override;
    void load(int index, qint64 positionMs, bool play) override;
    void move(int from, int to) override;
    void removeAt(int index) override;
    void clearUpNext() override;

private:
    void readTrack();
    void readTransport();
    void readBadge();
    void readRoute();
    void readBars();

    PlaybackManager &player_;
    EqController &eq_;
    StemServer &stems_;
    Settings &settings_;
};
