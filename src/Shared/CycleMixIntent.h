#pragma once
// "Change Mix": the next mix preset of the preset bar. The one intent offered to the desktop (the .desktop
// file's action). Any thread (a plain value).
#include "Shared/MixAction.h"

struct CycleMixIntent {
    static inline const QString title = QStringLiteral("Change Mix");
    static constexpr bool discoverable = true;

    MixAction action() const { return MixAction::cycle(); }
};
