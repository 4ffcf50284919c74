#pragma once
// The player port until the player's adapter is written: nothing current, nothing playing. GUI thread.
#include "UI/PlayerPort.h"

class IdlePlayer final : public PlayerPort {
public:
    using PlayerPort::PlayerPort;
    QString currentKey() const override { return {}; }
    QString currentThumb() const override { return {}; }
    bool playWhenReady() const override { return false; }
    bool karaoke() const override { return false; }
    SourceKind source() const override { return SourceKind::None; }
    QStringList stemNames() const override { return {}; }
    Mix mix() const override { return {}; }
    std::optional<Mix> songMix() const override { return std::nullopt; }
    bool levelsNow(std::vector<float> &) const override { return false; }
    // Nothing is current: the mixer's calls have nothing to change.
    void setStemLevel(const QString &, float) override {}
    void toggleMute(const QString &) override {}
    void toggleSolo(const QString &) override {}
    void setSongMix(const std::optional<Mix> &) override {}
    void applyMix(const Mix &) override {}
};
