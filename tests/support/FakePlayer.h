#pragma once
// A player port driven by the test: its values are set by hand; its mixer and transport calls change
// what the screen would see as the player's do, and are logged in `calls`. Test thread.
#include "UI/PlayerPort.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>

class FakePlayer final : public PlayerPort {
public:
    using PlayerPort::PlayerPort;
    QString currentKey() const override { return key_; }
    QString currentThumb() const override { return thumb_; }
    bool playWhenReady() const override { return playing_; }
    bool karaoke() const override { return karaoke_; }
    SourceKind source() const override { return source_; }
    QStringList stemNames() const override { return stems_; }
    Mix mix() const override { return mix_; }
    std::optional<Mix> songMix() const override { return songMix_; }
    bool levelsNow(std::vector<float> &out) const override {
        if (levels_)
            return levels_(out);
        return false;
    }
    void setStemLevel(const QString &stem, float level) override {
        calls << QStringLiteral("level %1 %2").arg(stem).arg(double(level));
        if (std::isnan(level))
            return;
        mix_[stem].level = std::clamp(level, 0.f, 1.f);
        emit mixStateChanged();
    }
    void toggleMute(const QString &stem) override {
        calls << QStringLiteral("mute ") + stem;
        mix_[stem].muted = !mix_[stem].muted;
        emit mixStateChanged();
    }
    void toggleSolo(const QString &stem) override {
        calls << QStringLiteral("solo ") + stem;
        mix_[stem].solo = !mix_[stem].solo;
        emit mixStateChanged();
    }
    void setSongMix(const std::optional<Mix> &mix) override {
        calls << (mix ? QStringLiteral("save song mix") : QStringLiteral("remove song mix"));
        songMix_ = mix;
        emit mixStateChanged();
    }
    void applyMix(const Mix &mix) override {
        calls << QStringLiteral("apply");
        mix_ = mix;
        emit mixStateChanged();
    }

    // The song as the test sets it up.
    void setStems(SourceKind source, const QStringList &stems, const Mix &mix = {},
                  const std::optional<Mix> &songMix = std::nullopt) {
        source_ = source;
        stems_ = stems;
        mix_ = mix;
        songMix_ = songMix;
        emit mixStateChanged();
    }
    void setLevels(std::function<bool(std::vector<float> &)> levels) { levels_ = std::move(levels); }
    QStringList calls;
    // The song made of the key, thumb and now-playing values the test set, over `track` when given.
    std::optional<Track> currentTrack() const override {
        if (key_.isEmpty())
            return std::nullopt;
        Track t = track;
        t.ratingKey = key_;
        if (!thumb_.isEmpty())
            t.thumb = thumb_;
        if (!title().isEmpty())
            t.title = title();
        if (!artist().isEmpty())
            t.artist = artist();
        if (!artistKey().isEmpty())
            t.artistKey = artistKey();
        return t;
    }
    Track track;
    int index() const override { return index_; }
    int queueLength() const override { return int(queue.size()); }
    void insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) override {
        const int pos = std::clamp(at, 0, int(queue.size()));
        for (qsizetype i = 0; i < tracks.size(); ++i) {
            queue.insert(pos + i, tracks[i]);
            queueMixes.insert(pos + i, mixes && i < mixes->size() ? std::optional<Mix>(mixes->at(i)) : std::nullopt);
        }
        if (index_ >= 0 && pos <= index_)
            index_ += int(tracks.size());
        inserts << pos;
    }
    std::optional<Mix> savedMix(const QString &key) const override {
        const auto it = saved_.constFind(key);
        return it == saved_.cend() ? std::nullopt : std::optional<Mix>(*it);
    }

    void setIndex(int index) { index_ = index; }
    void setLiveMix(const Mix &mix) {
        mix_ = mix;
        emit mixStateChanged();
    }
    void setSavedMix(const QString &key, const std::optional<Mix> &mix) {
        if (mix)
            saved_.insert(key, *mix);
        else
            saved_.remove(key);
        emit songMixesChanged();
    }

    qint64 positionMs() const override { return position_; }
    void play() override {
        record(QStringLiteral("play"));
        setPlayWhenReady(true);
    }
    void pause() override {
        record(QStringLiteral("pause"));
        setPlayWhenReady(false);
    }
    void next() override { record(QStringLiteral("next")); }
    void previous() override { record(QStringLiteral("previous")); }
    void nextAlbum() override { record(QStringLiteral("nextAlbum")); }
    void toggleShuffle() override {
        record(QStringLiteral("toggleShuffle"));
        setTransport(buffering(), !shuffle(), repeatMode(), speed());
    }
    void cycleRepeat() override {
        record(QStringLiteral("cycleRepeat"));
        setTransport(buffering(), shuffle(), (repeatMode() + 1) % 3, speed());
    }
    void setSpeed(double s) override {
        record(QStringLiteral("setSpeed %1").arg(s));
        setTransport(buffering(), shuffle(), repeatMode(), s);
    }
    void setMaster(double level) override {
        record(QStringLiteral("setMaster %1").arg(level));
        setMasterValue(level);
    }
    void seek(qint64 ms) override {
        record(QStringLiteral("seek %1").arg(ms));
        position_ = ms;
    }
    void setKaraoke(bool on) override {
        record(QStringLiteral("setKaraoke %1").arg(on ? "true" : "false"));
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }

    void clearCalls() { calls.clear(); }

    void setCurrent(const QString &key, const QString &thumb = {}) {
        if (key == key_ && thumb == thumb_)
            return;
        key_ = key;
        thumb_ = thumb;
        emit currentChanged();
    }
    void setPlayWhenReady(bool on) {
        if (on != playing_) {
            playing_ = on;
            emit playWhenReadyChanged();
        }
    }
    void setKaraokeState(bool on) {
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }
    void report(const QString &text) { emit message(text); }
    void setPosition(qint64 ms) { position_ = ms; }

    // The now-playing values, as the player's adapter would set them.
    using PlayerPort::setBadge;
    using PlayerPort::setBars;
    using PlayerPort::setDurationValue;
    using PlayerPort::setMasterValue;
    using PlayerPort::setRoute;
    using PlayerPort::setTrack;
    using PlayerPort::setTransport;

    QList<Track> queue;
    QList<std::optional<Mix>> queueMixes;
    QList<int> inserts; // the position of each insertion

private:
    void record(const QString &call) { calls << call; }

    QString key_, thumb_;
    int index_ = -1;
    QHash<QString, Mix> saved_;
    bool playing_ = false, karaoke_ = false;
    SourceKind source_ = SourceKind::None;
    QStringList stems_;
    Mix mix_;
    std::optional<Mix> songMix_;
    std::function<bool(std::vector<float> &)> levels_;
    qint64 position_ = 0;
};
