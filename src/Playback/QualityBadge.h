#pragma once
// The text in the middle of the progress bar: how the current item is played ("5 STEMS · OPUS 160",
// "ORIGINAL · FLAC"). Any thread (pure).
#include "Core/SettingEnums.h"
#include "Playback/SourceKind.h"

#include <QString>
#include <optional>

struct QualityBadge {
    // `wanted` is the listener's stem quality, `effective` what the stem server can make of it; `codec`
    // is the track's. None while nothing plays.
    static std::optional<QString> of(SourceKind source, int stemCount, StemQuality wanted, StemQuality effective,
                                     const std::optional<QString> &codec);
};
