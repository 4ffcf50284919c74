#pragma once
// The live mix as values: the engine's gain of each playing stem under a mix, of the master level, one
// stem's edit and the mix karaoke applies. Any thread (pure functions).
#include "Playback/StemSetting.h"

#include <QHash>
#include <QStringList>
#include <functional>

class MixRules {
public:
    // A stem level's gain: 0.8 is unity, in decibels 40 x log10(level / 0.8); levels above 1 count as 1,
    // none above 0 (NaN too) is silence.
    static float levelGain(float level);
    // The engine's master gain: the level clamped to 0...1, cubed.
    static float masterGain(float master);
    // The gain of each of `stems` under `mix`: silent when muted, or when other stems are solo and it is not;
    // a stem the mix does not name plays at the default level.
    static QHash<QString, float> gains(const Mix &mix, const QStringList &stems);
    // `mix` with `change` made to one stem's setting (a default one when the mix does not name it).
    static Mix edited(const Mix &mix, const QString &stem, const std::function<void(StemSetting &)> &change);
    // The mix karaoke applies for "karaokeVocals" `vocals` (0 On keeps the vocals, 1 Soft lowers them by
    // `softDb`, anything else mutes them).
    static Mix karaoke(int vocals, int softDb);
    // The two mixes sound the same (stems at their default setting count as absent).
    static bool same(const Mix &a, const Mix &b);
};
