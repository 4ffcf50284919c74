#pragma once
// How the sound output has fared, for the diagnostics: gaps it played for want of mixed audio, the
// longest of them, whether the mixing and output threads run with real-time priority, and what the sound
// server's buffer holds now. A value.
#include <QtGlobal>

struct OutputHealth {
    qint64 dropouts = 0;
    qint64 longestGapMs = 0;
    bool realtime = false;
    int bufferMs = 0; // 0: no sound server
    bool operator==(const OutputHealth &) const = default;
};
