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
};
