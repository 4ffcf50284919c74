#include "App/MixRemote.h"
#include "App/AppGraph.h"
#include "App/GraphMixTarget.h"
#include "App/MixTarget.h"

#include <algorithm>
#include <cmath>

namespace MixRemote {

namespace {
void nudge(MixTarget &t, const QString &stem, int steps) {
    const Mix mix = t.mix();
    const auto it = mix.constFind(stem);
    float level = it != mix.cend() ? it->level : StemSetting::defaultLevel;
    if (!std::isfinite(level))
        level = StemSetting::defaultLevel;
    if (it != mix.cend() && it->muted)
        t.toggleMute(stem);
    // An off-grid level first snaps to the nearest 0.1 (halves away from zero; single precision like the
    // level). Both terms are bounded before the sum: a step count from the bus may be any 32-bit number.
    const int grid = int(std::clamp(std::round(level / 0.1f), 0.f, float(maxSteps)));
    t.setStemLevel(stem, float(grid + std::clamp(steps, -maxSteps, maxSteps)) * 0.1f);
}
} // namespace

void run(const MixAction &action, MixTarget &t) {
    const bool stems = t.stemsPlaying();
    switch (action.kind) {
    case MixAction::Kind::nudge:
        if (stems && t.stemNames().contains(action.stem))
            nudge(t, action.stem, action.steps);
        break;
    case MixAction::Kind::mute:
        if (stems && t.stemNames().contains(action.stem))
            t.toggleMute(action.stem);
        break;
    case MixAction::Kind::cycle:
        if (stems)
            t.cycleMix();
        break;
    case MixAction::Kind::playPause:
        if (t.stationSet())
            t.radioToggle();
        else if (t.playWhenReady())
            t.pause();
        else
            t.play();
        break;
    }
    t.publish(true);
}

void run(const MixAction &action) {
    GraphMixTarget target(AppGraph::shared());
    run(action, target);
}

} // namespace MixRemote
