/*
 * Turns the mixer's presets into labelled choices, kept in preset order; a preset that builds no
 * mix from the stems is left out.
 */
#include "UI/Components/add-to-playlist/MixOption.h"
#include "Playback/MixPresets.h"
#include "Playback/StemPlaylists.h"

QList<MixOption> MixOption::builtIns(const Settings &settings) {
    QList<MixOption> out;
    for (const MixPreset &preset : MixPresets::all())
        if (const std::optional<Mix> mix = preset.build(StemPlaylists::allStems()))
            out << MixOption{StemPlaylists::label(*mix, settings), *mix};
    return out;
}
