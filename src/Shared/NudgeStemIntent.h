#pragma once
// "Turn a Stem Up or Down" by whole 0.1 steps; the widgets' knob buttons send -1 and +1. Any thread.
#include "Shared/MixAction.h"

struct NudgeStemIntent {
    static inline const QString title = QStringLiteral("Turn a Stem Up or Down");
    static constexpr bool discoverable = false;

    QString stem;  // "Stem"
    int steps = 0; // "Steps"

    MixAction action() const { return MixAction::nudge(stem, steps); }
};
