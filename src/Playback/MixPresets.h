#pragma once
// The built-in mix presets and the functions over the listener's presets and preferences ("presets",
// "presetOrder", "hiddenPresets", "lockedPreset"), read afresh from the settings passed in on every call.
// GUI thread.
#include "Playback/CustomPreset.h"
#include "Playback/MixPreset.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

class Settings;

namespace MixPresets {

// Full Mix, Karaoke, A Cappella, No Drums, Rhythm, No Guitar, No Bass.
const QList<MixPreset> &all();
const MixPreset &full();
const MixPreset &karaoke();
// A custom preset always applies: its mix whatever the stems.
MixPreset custom(const CustomPreset &preset);

// The mix without entries at the default (level exactly 0.8, not muted, not solo).
Mix normalized(const Mix &mix);

// Custom presets then built-ins, ranked by "presetOrder"; hidden ones included.
QList<MixPreset> ordered(const Settings &settings);
// The hidden built-in ids.
QSet<QString> hidden(const Settings &settings);
// ordered() without the hidden ones: the mixer bar.
QList<MixPreset> bar(const Settings &settings);
// The first preset in order whose mix over `stems` equals the live mix (both normalised), or none.
std::optional<MixPreset> current(const Settings &settings, const QStringList &stems, const Mix &mix);
// The same over the built-ins only.
std::optional<MixPreset> current(const QStringList &stems, const Mix &mix);
// The applicable bar preset after the one the mix is (wrapping), else the first applicable; Full Mix
// when none applies.
MixPreset next(const Settings &settings, const QStringList &stems, const Mix &mix);
std::optional<MixPreset> locked(const Settings &settings);
// The name shown for a preset: the built-in "A Cappella" reads "Acapella" while "acapella" is on (read
// afresh); own presets keep their stored names.
QString displayName(const MixPreset &preset, const Settings &settings);
void setOrder(Settings &settings, const QList<MixPreset> &presets);
// Whether the mix makes the vocals inaudible.
bool vocalsSilent(const QStringList &stems, const Mix &mix);

} // namespace MixPresets
