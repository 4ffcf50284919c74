#pragma once
// The progress bar's waveform from the stems' envelopes and the live mix (or the original's loudness):
// bar heights in 0.05...1, none without data. Any thread (pure functions).
#include "Playback/StemSetting.h"
#include "Playback/Waveform.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

struct WaveformShape {
    // Bar values for a waveform under a mix: the mixed stems on the scale of the full mix, or the
    // loudness curve against itself; none without a waveform or without data in it.
    static std::optional<QList<float>> envelope(const std::optional<Waveform> &waveform, const QStringList &stemNames,
                                                const Mix &mix);
    // Per bucket, the level in dB of the weighted stems (a weight of 1 where none is given). Samples
    // from the server that are not finite read as 0 and the rest are clamped to 0...1.
    static QList<float> mixDb(const QMap<QString, QList<float>> &stems, const QMap<QString, float> &weights = {});
    // Bar heights for `values` on the range of `reference` (its audible part): 0.05 at the floor, 1 at
    // the 99th percentile. A value that is not finite reads as silence.
    static QList<float> shape(const QList<float> &values, const QList<float> &reference);

    static constexpr float flat = 0.28f;     // every bar without data
    static constexpr float silenceDb = -120; // a silent bucket
};
