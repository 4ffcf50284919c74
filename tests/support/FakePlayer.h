#pragma once
// A player port driven by the test; its mixer calls change its mix as the player's do and are logged.
// Test thread.
#include "UI/PlayerPort.h"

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
    void setKaraoke(bool on) {
        if (on != karaoke_) {
            karaoke_ = on;
            emit karaokeChanged();
        }
    }
    void report(const QString &text) { emit message(text); }

private:
    QString key_, thumb_;
    bool playing_ = false, karaoke_ = false;
    SourceKind source_ = SourceKind::None;
    QStringList stems_;
    Mix mix_;
    std::optional<Mix> songMix_;
    std::function<bool(std::vector<float> &)> levels_;
};
