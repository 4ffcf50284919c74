#pragma once
// One mix the listener can choose for songs: its name and the mix. GUI thread.
#include "Playback/StemSetting.h"

#include <QList>
#include <QString>

class Settings;

struct MixOption {
    QString label;
    Mix mix;

    // The built-in presets over every stem, in their order, each named as the mixer names it.
    static QList<MixOption> builtIns(const Settings &settings);
    bool operator==(const MixOption &) const = default;
};
