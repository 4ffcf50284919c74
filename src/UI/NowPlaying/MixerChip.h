#pragma once
// One chip of the mixer's strip: a save chip, the song's mix, "New Preset" or a mix preset. GUI thread.
#include "Playback/StemSetting.h"

#include <QString>
#include <optional>

struct MixerChip {
    enum Kind { Save, ThisSong, NewPreset, Preset };
    Kind kind = Preset;
    QString key;  // "save", "song", "new", or the preset's id
    QString text; // shown as is
    QString icon; // symbol name; empty for none
    bool selected = false;
    bool locked = false;
    bool custom = false;
    QString name;             // the preset's stored name
    std::optional<Mix> built; // the preset over the song's stems

    bool sameLook(const MixerChip &o) const {
        return text == o.text && icon == o.icon && selected == o.selected && locked == o.locked;
    }
};
