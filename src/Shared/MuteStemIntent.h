#pragma once
// "Mute or Unmute a Stem". Any thread (a plain value).
#include "Shared/MixAction.h"

struct MuteStemIntent {
    static inline const QString title = QStringLiteral("Mute or Unmute a Stem");
    static constexpr bool discoverable = false;

    QString stem; // "Stem"

    MixAction action() const { return MixAction::mute(stem); }
};
