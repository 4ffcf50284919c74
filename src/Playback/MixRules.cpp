/*
 * Works out how loud each stem sounds under a mix, and builds changed mixes without touching the
 * one passed in. gains() settles solo and mute before levelGain() shapes the level, and karaoke()
 * runs that same curve backwards.
 */
#include "Playback/MixRules.h"

#include "Playback/KaraokeVocals.h"
#include "Playback/MixPresets.h"

#include <algorithm>
#include <cmath>

float MixRules::levelGain(float level) {
    if (!(level > 0.f)) // NaN too
        return 0.f;
    // 0.4 gives (0.4 / 0.8) squared = 0.25, and the top level 1 gives 1.5625, which is above
    // unity.
    const float l = std::min(level, 1.f) / StemSetting::defaultLevel;
    return l * l;
}

float MixRules::masterGain(float master) {
    const float m = std::clamp(master, 0.f, 1.f);
    return m * m * m;
}

QHash<QString, float> MixRules::gains(const Mix &mix, const QStringList &stems) {
    // Only solos among `stems` count, so a solo left on an absent stem does not silence the song.
    const bool soloActive = std::any_of(stems.begin(), stems.end(), [&](const QString &name) {
        const auto it = mix.constFind(name);
        return it != mix.cend() && it->solo;
    });
    QHash<QString, float> out;
    for (const QString &name : stems) {
        const StemSetting s = mix.value(name, StemSetting{});
        // Mute wins over solo.
        out.insert(name, s.muted || (soloActive && !s.solo) ? 0.f : levelGain(s.level));
    }
    return out;
}

Mix MixRules::edited(const Mix &mix, const QString &stem, const std::function<void(StemSetting &)> &change) {
    StemSetting s = mix.value(stem, StemSetting{});
    change(s);
    Mix out = mix;
    out.insert(stem, s);
    return out;
}

Mix MixRules::karaoke(int vocals, int softDb) {
    const QString name = QStringLiteral("vocals");
    switch (karaokeVocalsFrom(vocals).value_or(KaraokeVocals::Off)) {
    case KaraokeVocals::On:
        return {};
    case KaraokeVocals::Soft: {
        // The square root undoes the squaring in levelGain(): -12 dB is an amplitude of about
        // 0.251, hence a level near 0.401, whose gain is 0.251 again.
        const double amplitude = std::max(std::pow(10.0, softDb / 20.0), 0.0);
        const float level = std::clamp(float(StemSetting::defaultLevel * std::sqrt(amplitude)), 0.f, 1.f);
        return {{name, StemSetting{level, false, false}}};
    }
    case KaraokeVocals::Off:
        break;
    }
    return {{name, StemSetting{StemSetting::defaultLevel, true, false}}};
}

bool MixRules::same(const Mix &a, const Mix &b) { return MixPresets::normalized(a) == MixPresets::normalized(b); }
