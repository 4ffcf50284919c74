#pragma once
// How the sound output has fared, for the diagnostics: gaps it played for want of mixed audio, the
// longest of them, and whether the mixing and output threads run with real-time priority. A value.
#include <QtGlobal>

struct OutputHealth {
    qint64 dropouts = 0;
    qint64 longestGapMs = 0;
    bool realtime = false;
    bool operator==(const OutputHealth &) const = default;
};
