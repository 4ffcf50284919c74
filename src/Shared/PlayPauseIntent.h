#pragma once
// "Play or Pause": the web radio while a station is set, else the player. Any thread (a plain value).
#include "Shared/MixAction.h"

struct PlayPauseIntent {
    static inline const QString title = QStringLiteral("Play or Pause");
    static constexpr bool discoverable = false;

    MixAction action() const { return MixAction::playPause(); }
};
