#pragma once
// The remote mix actions the intents run inside the program: turn a stem up or down, mute it, change the
// mix, play or pause. Each ends with a forced widget publish, also when its condition did not hold, so the
// widgets redraw from the real state. GUI thread.
#include "Shared/MixAction.h"

class MixTarget;

namespace MixRemote {
// A nudge moves at most this many 0.1 steps: the whole range of a level, and no overflow from the bus.
inline constexpr int maxSteps = 10;

void run(const MixAction &action, MixTarget &target);
// Over the running program's composition root.
void run(const MixAction &action);
} // namespace MixRemote
