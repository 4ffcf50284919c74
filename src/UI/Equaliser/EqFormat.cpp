/*
 * Turns filter values into display text, reads typed numbers back, and supplies the starting
 * values of new filters. The functions share no changing state and can be called in any order.
 * Negative decibels are written with the typographic minus, which parseNumber accepts along with
 * the ASCII hyphen.
 */
#include "UI/Equaliser/EqFormat.h"

#include <QStringList>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace EqFormat {

namespace {
const QChar kMinus(0x2212);

// The format must take exactly one double and be Latin-1, so kMinus is joined on outside. Output
// beyond 63 characters is cut.
QString printf1(const char *format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return QString::fromLatin1(buf);
}
} // namespace

// Below 1000 the fraction is dropped, so 999.9 gives "999 Hz". Above that, zero decimals go: 16000
// gives "16 kHz", while 1500 stays "1.50 kHz". The space in the search text limits the match to
// the end of the number.
QString hz(float x) {
    if (!std::isfinite(x))
        return QStringLiteral("– Hz");
    if (x < 1000)
        return QString::number(static_cast<long long>(std::trunc(double(x)))) + QStringLiteral(" Hz");
    QString s = printf1(x >= 10000 ? "%.1f kHz" : "%.2f kHz", double(x) / 1000.0);
    s.replace(QStringLiteral(".00 "), QStringLiteral(" "));
    s.replace(QStringLiteral(".0 "), QStringLiteral(" "));
    return s;
}

// Values within 0.05 of zero print unsigned, which avoids "+0.0".
QString db(float x) {
    if (x > 0.05f)
        return printf1("+%.1f", double(x));
    if (x < -0.05f)
        return kMinus + printf1("%.1f", -double(x));
    return QStringLiteral("0.0");
}

QString signedDb(float x) {
    const QString sign = x > 0.005f ? QStringLiteral("+") : x < -0.005f ? QString(kMinus) : QString();
    return sign + printf1("%.1f dB", std::fabs(double(x)));
}

// Other characters are dropped, so "−3,5 dB" reads as -3.5 and a leading plus is ignored. The rest
// must be one whole number: "1.2.3" and "1-2" give nullopt.
std::optional<float> parseNumber(const QString &s) {
    QString t = s;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    t.replace(kMinus, QLatin1Char('-'));
    QByteArray kept;
    for (const QChar c : std::as_const(t)) {
        if (c == QLatin1Char('.') || c == QLatin1Char('-') || c.isNumber()) {
            // Numeric characters beyond ASCII digits (superscripts, other scripts) make the text unreadable.
            if (c.unicode() > 0x7f)
                return std::nullopt;
            kept.append(char(c.unicode()));
        }
    }
    if (kept.isEmpty())
        return std::nullopt;
    float v = 0;
    const char *first = kept.constData();
    const char *last = first + kept.size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    if (ptr != last)
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large in size reads as infinity (the controller clamps it); too small is zero.
        double d = 0;
        // The range error doesn't say which way the float failed, so a double decides: a 1 with 39
        // zeros is 1e39 and becomes infinity.
        const auto r = std::from_chars(first, last, d);
        if (r.ptr != last)
            return std::nullopt;
        if (r.ec == std::errc::result_out_of_range || std::fabs(d) > 1.0)
            return kept.startsWith('-') ? -INFINITY : INFINITY;
        return kept.startsWith('-') ? -0.0f : 0.0f;
    }
    if (ec != std::errc())
        return std::nullopt;
    return v;
}

QString trimmed(float x) {
    QString s = printf1("%.2f", double(x));
    // Stops at the point, so 100.00 becomes "100." and then "100", keeping its own zeros.
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

QString summary(const EqFilter &f) {
    QStringList parts;
    if (filterType::hasGain(f.type))
        parts << signedDb(f.gain);
    if (filterType::hasSlope(f.type))
        parts << QString::number(f.slope) + QStringLiteral(" dB/oct");
    // Types with a slope show Q only at 12 dB/oct; at 24 the slope stands without it.
    if (!filterType::hasSlope(f.type) || f.slope == 12)
        parts << printf1("Q %.2f", double(f.q));
    if (f.channel != EqChannel::Both)
        parts << eqChannel::name(f.channel);
    return parts.join(QStringLiteral(" · "));
}

EqFilter newFilter(FilterType type) {
    struct Start {
        float freq, gain, q;
        int slope;
    };
    // Indexed by the enum's integer value, so rows must follow the order of FilterType, and a new
    // type needs its own row.
    static constexpr Start kStart[] = {
        {1000, 3, 1.41f, 12}, {105, 3, 0.71f, 12},  {8000, 3, 0.71f, 12}, {16000, 0, 0.71f, 12},
        {30, 0, 0.71f, 24},   {1000, 0, 0.71f, 12}, {60, 0, 4.0f, 12},    {1000, 0, 0.71f, 12},
    };
    const Start &s = kStart[int(type)];
    EqFilter f;
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    f.type = type;
    f.freq = s.freq;
    f.gain = s.gain;
    f.q = s.q;
    f.slope = s.slope;
    f.channel = EqChannel::Both;
    f.on = true;
    return f;
}

QString typeName(FilterType type) { return filterType::title(type); }

} // namespace EqFormat
