/*
 * Builds equaliser filter records for tests, with a default for nearly every field. peak() goes
 * through filter() with slope 12; its q defaults to 1 instead of 0.707 and its id comes first.
 */
#pragma once
// Filter records for the equaliser tests. Test thread.
#include "Dsp/EqFilter.h"

namespace fixtures {

inline EqFilter filter(FilterType type, float freq, float gain = 0, float q = 0.707f, int slope = 12,
                       EqChannel channel = EqChannel::Both, const QString &id = QStringLiteral("f"), bool on = true) {
    EqFilter f;
    f.id = id;
    f.type = type;
    f.freq = freq;
    f.gain = gain;
    f.q = q;
    f.slope = slope;
    f.channel = channel;
    f.on = on;
    return f;
}

inline EqFilter peak(const QString &id, float freq, float gain, float q = 1, EqChannel channel = EqChannel::Both) {
    return filter(FilterType::Peak, freq, gain, q, 12, channel, id);
}

} // namespace fixtures
