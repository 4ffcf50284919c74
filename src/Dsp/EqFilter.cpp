/*
 * Turns one parametric filter into filter sections for a sample rate and carries it to and from
 * JSON. sections() stands between the stored values and the audio maths: it gives nothing for a
 * filter that is off, flat or non-finite, limits frequency and Q, then asks Biquad::design for one
 * section or builds a cascade. Those limits apply to local copies at each call, so the fields keep
 * what they were given. toJson() and fromJson() share their keys, with jsonFloat() and toFloat()
 * bridging float and double.
 */
#include "Dsp/EqFilter.h"
#include "Core/LenientObject.h"

#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

namespace {
// Holds Q within 0.025 to 100, so zero and negative values become 0.025. NaN would slip through
// both tests; sections() rules it out first.
double clampQ(double q) {
    if (q <= 0.025)
        return 0.025;
    return q > 100 ? 100 : q;
}
} // namespace

// Bilinear transform of a one-pole filter, with b2 and a2 left at zero. At f = fs / 4, K is 1: the
// low pass becomes {0.5, 0.5, 0, 0, 0} and the high pass {0.5, -0.5, 0, 0, 0}. f must stay below
// fs / 2, where the tangent blows up; sections() caps it at 0.49 fs.
Biquad::Coeffs EqFilter::firstOrder(double fs, double f, bool lowPass) {
    const double K = std::tan(std::numbers::pi * f / fs);
    if (lowPass)
        return {K / (K + 1), K / (K + 1), 0, (K - 1) / (K + 1), 0};
    return {1 / (K + 1), -1 / (K + 1), 0, (K - 1) / (K + 1), 0};
}

std::vector<Biquad::Coeffs> EqFilter::sections(double fs) const {
    std::vector<Biquad::Coeffs> out;
    if (!on)
        return out;
    // Non-finite numbers would turn the whole output into noise or silence for good.
    if (!std::isfinite(freq) || !std::isfinite(gain) || !std::isfinite(q) || !std::isfinite(fs) || fs <= 0)
        return out;
    if (filterType::hasGain(type) && !(std::fabs(gain) >= 0.01f))
        return out;
    // At 48000 Hz this allows 1 to 23520 Hz. The upper limit is applied last, so it wins even at a
    // tiny rate.
    const double f = std::min(0.49 * fs, std::max(1.0, double(freq)));
    if (filterType::hasSlope(type)) {
        const bool lowPass = type == FilterType::LowPass;
        if (slope <= 6) {
            out.push_back(firstOrder(fs, f, lowPass));
        } else if (slope <= 12) {
            out.push_back(Biquad::design(type, fs, f, 0, clampQ(q)));
        } else {
            // Butterworth cascade; steeper than the steepest offered slope would only cost CPU.
            const int n = std::min(slope, maxSlope) / 6;
            const int m = n / 2;
            out.reserve(size_t(m + 1));
            for (int k = 1; k <= m; ++k) {
                // For slope 24, n is 4 and the two sections get Q 0.541 and 1.307. The filter's
                // own q plays no part in a cascade.
                const double bq = 1.0 / (2.0 * std::cos((2 * k - 1) * std::numbers::pi / (2.0 * n)));
                out.push_back(Biquad::design(type, fs, f, 0, bq));
            }
            if (n % 2 == 1)
                out.push_back(firstOrder(fs, f, lowPass));
        }
        return out;
    }
    // A gain far beyond any use (a hand-edited file) can overflow the design; such a section is dropped.
    const Biquad::Coeffs c = Biquad::design(type, fs, f, gain, clampQ(q));
    if (std::all_of(c.begin(), c.end(), [](double x) { return std::isfinite(x); }))
        out.push_back(c);
    return out;
}

QList<EqFilter> EqFilter::graphic(const QList<float> &gains) {
    QList<EqFilter> out;
    for (qsizetype i = 0; i < gains.size() && i < qsizetype(EQ_BANDS.size()); ++i) {
        const float g = gains[i];
        // Written as a negation so that a NaN gain counts as flat too.
        if (!(std::fabs(g) >= 0.01f))
            continue;
        EqFilter f;
        // The id follows the band's position in gains, not in the result: if only the fourth gain
        // is set, the one filter is still band3.
        f.id = QStringLiteral("band") + QString::number(i);
        f.type = FilterType::Peak;
        f.freq = float(EQ_BANDS[size_t(i)]);
        f.gain = g;
        f.q = 1.41f;
        out.push_back(std::move(f));
    }
    return out;
}

double EqFilter::jsonFloat(float v) {
    if (!std::isfinite(v))
        return double(v);
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, r.ptr, d);
    return d;
}

QJsonObject EqFilter::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("type"), filterType::name(type));
    o.insert(QStringLiteral("freq"), jsonFloat(freq));
    o.insert(QStringLiteral("gain"), jsonFloat(gain));
    o.insert(QStringLiteral("q"), jsonFloat(q));
    o.insert(QStringLiteral("slope"), slope);
    o.insert(QStringLiteral("channel"), eqChannel::name(channel));
    o.insert(QStringLiteral("on"), on);
    return o;
}

// Covers the same fields as the defaulted operator==, so equal filters hash alike; a new field
// belongs here too.
size_t qHash(const EqFilter &f, size_t seed) noexcept {
    return qHashMulti(seed, f.id, int(f.type), f.freq, f.gain, f.q, f.slope, int(f.channel), f.on);
}

bool EqFilter::isFinite() const { return std::isfinite(freq) && std::isfinite(gain) && std::isfinite(q); }

float EqFilter::toFloat(double d) {
    constexpr double big = std::numeric_limits<float>::max();
    if (d > big)
        return std::numeric_limits<float>::infinity();
    if (d < -big)
        return -std::numeric_limits<float>::infinity();
    return float(d); // NaN stays NaN
}

// Infinities from toFloat() are kept in the result, so a caller that needs usable numbers has to
// ask isFinite().
std::optional<EqFilter> EqFilter::fromJson(const QJsonValue &v) {
    const std::optional<LenientObject> o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    EqFilter f;
    f.id = o->str(u"id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    if (const std::optional<QString> t = o->str(u"type"))
        f.type = filterType::fromName(*t).value_or(FilterType::Peak);
    f.freq = toFloat(o->real(u"freq").value_or(1000));
    f.gain = toFloat(o->real(u"gain").value_or(0));
    f.q = toFloat(o->real(u"q").value_or(0.707));
    const qint64 slope = o->int64(u"slope").value_or(12);
    // Clamped while still 64 bits wide, as narrowing first could turn a huge slope into a small or
    // negative one.
    f.slope = int(std::clamp<qint64>(slope, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    if (const std::optional<QString> c = o->str(u"channel"))
        f.channel = eqChannel::fromName(*c);
    f.on = o->boolean(u"on").value_or(true);
    return f;
}
