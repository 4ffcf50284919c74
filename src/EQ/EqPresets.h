#pragma once
// The built-in graphic presets ("Load Preset"), in the order they are offered. Any thread.
#include <QList>
#include <QString>
#include <array>

struct EqPreset {
    const char *name;
    std::array<float, 10> gains; // dB, band i at EQ_BANDS[i]
};

namespace EqPresets {

inline constexpr std::array<EqPreset, 21> EQ_PRESETS = {{
    {"Flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Acoustic", {4.5, 4.5, 3.5, 1, 1.5, 1.5, 3, 3.5, 3, 2}},
    {"Bass Booster", {5.5, 4.5, 3.5, 2.5, 1.5, 0, 0, 0, 0, 0}},
    {"Bass Reducer", {-5.5, -4.5, -3.5, -2.5, -1.5, 0, 0, 0, 0, 0}},
    {"Classical", {4.5, 3.5, 3, 2.5, -1.5, -1.5, 0, 2, 3, 3.5}},
    {"Dance", {3.5, 6.5, 5, 0, 2, 3.5, 5, 4.5, 3.5, 0}},
    {"Deep", {5, 3.5, 1.5, 1, 3, 2.5, 1.5, -2, -3.5, -4.5}},
    {"Electronic", {4, 3.5, 1, 0, -2, 2, 1, 1.5, 4, 5}},
    {"Hip-Hop", {5, 4, 1.5, 3, -1, -1, 1.5, -0.5, 2, 3}},
    {"Jazz", {4, 3, 1.5, 2, -1.5, -1.5, 0, 1.5, 3, 3.5}},
    {"Late Night", {4.5, 3, 2, -0.5, 1.5, 1.5, 2, 3, 3.5, 4}},
    {"Loudness", {6, 4, 0, 0, -2, 0, -1, -5, 5, 1}},
    {"Piano", {3, 2, 0, 2.5, 3, 1.5, 3.5, 4.5, 3, 3.5}},
    {"Pop", {-1.5, -1, 0, 2, 4, 4, 2, 0, -1, -1.5}},
    {"R&B", {2.5, 7, 5.5, 1.5, -2.5, -1.5, 2, 2.5, 3, 3.5}},
    {"Rock", {5, 4, 3, 1.5, -0.5, -1, 0.5, 2.5, 3.5, 4.5}},
    {"Small Speakers", {5.5, 4.5, 3.5, 2.5, 1.5, 0, -1.5, -2.5, -3.5, -4}},
    {"Spoken Word", {-3.5, -0.5, 0, 0.5, 3.5, 4.5, 4.5, 4, 2, 0}},
    {"Treble Booster", {0, 0, 0, 0, 0, 1.5, 2.5, 3.5, 4.5, 5.5}},
    {"Treble Reducer", {0, 0, 0, 0, 0, -1.5, -2.5, -3.5, -4.5, -5.5}},
    {"Vocal Booster", {-1.5, -3, -3, 1.5, 3.5, 3.5, 3, 1.5, 0, -1.5}},
}};

// The gains of the preset with this name; ten zeros for an unknown name.
inline QList<float> gains(const QString &name) {
    for (const EqPreset &p : EQ_PRESETS)
        if (name == QLatin1String(p.name))
            return QList<float>(p.gains.begin(), p.gains.end());
    return QList<float>(10, 0.0f);
}

} // namespace EqPresets
