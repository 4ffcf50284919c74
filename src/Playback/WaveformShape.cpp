/*
 * Turns stem envelopes and the listener's mix, or a loudness curve, into bar heights. envelope()
 * derives a weight per stem from mute, solo and level, mixDb() sums the weighted stems into
 * decibels per bucket, and shape() maps those onto a range taken from a reference curve. For stems
 * the reference is the unweighted mix, so muting one lowers the bars instead of rescaling them.
 */
#include "Playback/WaveformShape.h"

#include <algorithm>
#include <cmath>

namespace {
// A sample from the server: anything not finite is 0, the rest within 0...1.
double sample(float a) { return std::isfinite(a) ? std::clamp(double(a), 0.0, 1.0) : 0.0; }
float db(float v) { return std::isfinite(v) ? v : WaveformShape::silenceDb; }
} // namespace

std::optional<QList<float>> WaveformShape::envelope(const std::optional<Waveform> &waveform,
                                                    const QStringList &stemNames, const Mix &mix) {
    if (!waveform)
        return std::nullopt;
    if (waveform->stems && !waveform->stems->isEmpty()) {
        // Only stems listed in stemNames can start soloing; a solo left in the mix for another
        // name does not silence the rest.
        const bool soloing = std::any_of(stemNames.cbegin(), stemNames.cend(), [&](const QString &name) {
            const auto it = mix.constFind(name);
            return it != mix.cend() && it->solo;
        });
        QMap<QString, float> weights;
        for (auto it = waveform->stems->cbegin(); it != waveform->stems->cend(); ++it) {
            const StemSetting s = mix.value(it.key(), StemSetting{});
            float w = 0;
            if (!s.muted && (!soloing || s.solo)) {
                const float level = std::isfinite(s.level) ? std::min(s.level, 1.0f) : 0.0f;
                // The gain is squared relative to the default level: 0.8 gives 1, 0.4 gives 0.25,
                // and the cap at 1.0 gives about 1.56.
                w = level <= 0 ? 0 : (level / StemSetting::defaultLevel) * (level / StemSetting::defaultLevel);
            }
            weights.insert(it.key(), w);
        }
        return shape(mixDb(*waveform->stems, weights), mixDb(*waveform->stems));
    }
    if (waveform->loudnessDb)
        return shape(*waveform->loudnessDb, *waveform->loudnessDb);
    return std::nullopt;
}

QList<float> WaveformShape::mixDb(const QMap<QString, QList<float>> &stems, const QMap<QString, float> &weights) {
    qsizetype n = 0;
    for (const QList<float> &e : stems)
        n = std::max(n, e.size());
    QList<float> out(n);
    for (qsizetype j = 0; j < n; ++j) {
        // In double: six stems at full weight stay far from any overflow.
        double sum = 0;
        for (auto it = stems.cbegin(); it != stems.cend(); ++it) {
            const double a = j < it->size() ? sample(it->at(j)) : 0.0;
            const auto w = weights.constFind(it.key());
            const double weight = w == weights.cend() || !std::isfinite(*w) ? 1.0 : std::max(0.0, double(*w));
            // Powers are added, not amplitudes: two stems at 0.5 give sqrt(0.5), about -3 dB.
            sum += (a * weight) * (a * weight);
        }
        // The small offset keeps the logarithm finite; a bucket with no signal comes out at -120
        // dB, the same as silenceDb.
        out[j] = float(20.0 * std::log10(std::sqrt(sum) + 0.000001));
    }
    return out;
}

QList<float> WaveformShape::shape(const QList<float> &values, const QList<float> &reference) {
    QList<float> sorted;
    for (float v : reference)
        if (db(v) > -60)
            sorted << db(v);
    // With nothing above -60 dB, the quiet values themselves set the range.
    if (sorted.isEmpty())
        for (float v : reference)
            sorted << db(v);
    std::sort(sorted.begin(), sorted.end());
    if (sorted.isEmpty())
        return QList<float>(values.size(), flat);
    const auto pick = [&](double q) {
        return sorted[std::min(qsizetype(q * double(sorted.size())), sorted.size() - 1)];
    };
    const double hi = pick(0.99), lo = pick(0.1);
    // The lower bound keeps the division below away from zero for a constant curve. With hi -6 and
    // lo -40 the range is cut to 24 and the floor is -30, so a value of -18 gives t = 0.5 and a
    // bar of about 0.32.
    const double r = std::clamp(hi - lo, 6.0, 24.0);
    const double floor = hi - r;
    QList<float> out;
    out.reserve(values.size());
    for (float v : values) {
        const double t = std::clamp((double(db(v)) - floor) / r, 0.0, 1.0);
        out << float(std::pow(t, 1.8) * 0.95 + 0.05);
    }
    return out;
}
