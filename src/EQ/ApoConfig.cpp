/*
 * Reads Equalizer APO text into filters and a preamp, and writes a profile back as such text.
 * parse() walks the text line by line: readLine() strips the comment and splits key from tokens,
 * and parseFilter() turns the tokens of a filter line into an EqFilter. The channel is the one
 * setting that carries over from line to line, so line order matters. format() goes the other way
 * and announces a channel only when it changes, relying on the same starting point, both channels.
 */
#include "EQ/ApoConfig.h"

#include <QSet>
#include <QStringList>
#include <QUuid>
#include <charconv>
#include <cmath>
#include <numbers>

namespace ApoConfig {

namespace {

struct Code {
    const char *code;
    FilterType type;
};
// Many spellings lead to one type when reading. Writing does not use this table: codeFor() takes
// its single code from filterType, so each code written there has to be listed here for the text
// to be read back.
const Code kCodes[] = {
    {"PK", FilterType::Peak},      {"PEQ", FilterType::Peak},      {"MODAL", FilterType::Peak},
    {"LS", FilterType::LowShelf},  {"LSC", FilterType::LowShelf},  {"LSQ", FilterType::LowShelf},
    {"HS", FilterType::HighShelf}, {"HSC", FilterType::HighShelf}, {"HSQ", FilterType::HighShelf},
    {"LP", FilterType::LowPass},   {"LPQ", FilterType::LowPass},   {"HP", FilterType::HighPass},
    {"HPQ", FilterType::HighPass}, {"BP", FilterType::BandPass},   {"NO", FilterType::Notch},
    {"AP", FilterType::AllPass},
};

// A carriage return and line feed pair counts as two breaks. The empty line between them has no
// colon, so it is passed over without being counted as skipped.
bool isNewline(QChar c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

QStringView trimSpacesTabs(QStringView s) {
    qsizetype a = 0, b = s.size();
    while (a < b && (s[a] == u' ' || s[a] == u'\t'))
        ++a;
    while (b > a && (s[b - 1] == u' ' || s[b - 1] == u'\t'))
        --b;
    return s.mid(a, b - a);
}

// The line without its comment, trimmed; and its key and tokens when it has a colon.
struct Line {
    QString key;
    QStringList tokens;
};
// The comment is cut first, so a colon behind a hash does not make a line count. "Filter 1: ON PK
// Fc 100 Hz" gives the key "filter 1" and the tokens ON, PK, Fc, 100 and Hz. Only the key is
// lowercased; the tokens keep their case for the caller to fold.
std::optional<Line> readLine(QStringView raw) {
    const qsizetype hash = raw.indexOf(u'#');
    const QStringView body = trimSpacesTabs(hash >= 0 ? raw.left(hash) : raw);
    const qsizetype colon = body.indexOf(u':');
    if (body.isEmpty() || colon < 0)
        return std::nullopt;
    Line l;
    l.key = trimSpacesTabs(body.left(colon)).toString().toLower();
    for (const QStringView t : body.mid(colon + 1).split(u' ', Qt::SkipEmptyParts))
        for (const QStringView piece : t.split(u'\t', Qt::SkipEmptyParts))
            l.tokens << piece.toString();
    return l;
}

// The number must fill the token: "-6.5" and "+6" pass, "6dB" and "+-6" do not. A value too large
// for T fails through the error code, and the words for infinity and NaN, which from_chars does
// accept, fail the finite test.
template <typename T>
std::optional<T> parseWhole(QStringView token) {
    QByteArray b = token.toLatin1();
    if (token.isEmpty() || b.size() != token.size())
        return std::nullopt;
    const char *first = b.constData(), *last = first + b.size();
    if (*first == '+' && b.size() > 1 && first[1] != '-' && first[1] != '+')
        ++first; // the C conversion takes an explicit plus sign
    T v{};
    const auto r = std::from_chars(first, last, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Reads an optional ON or OFF, a type code, then keys with values in any order; a repeated key
// overrides the earlier one. In "ON PK Fc 1000 Hz Gain -3 dB Q 1.41" the units Hz and dB are
// stepped over as unknown words. Without a known code or a readable Fc there is no filter, and
// parse() counts the line as skipped.
std::optional<EqFilter> parseFilter(const QStringList &tokens, EqChannel channel) {
    if (tokens.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    bool on = true;
    const QString first = tokens[0].toUpper();
    if (first == QLatin1String("ON") || first == QLatin1String("OFF")) {
        on = first == QLatin1String("ON");
        if (tokens.size() == 1)
            return std::nullopt;
        i = 1;
    }
    if (i >= tokens.size())
        return std::nullopt;
    const std::optional<FilterType> type = typeForCode(tokens[i].toUpper());
    if (!type)
        return std::nullopt;
    ++i;
    // Plain values with flags: optional<float> trips a false maybe-uninitialized warning here.
    float fc = 0, gain = 0, q = 0;
    bool hasFc = false, hasQ = false, hasSlope = false;
    double slope = 12;
    while (i < tokens.size()) {
        const QString key = tokens[i].toLower();
        float value = 0;
        bool hasValue = false;
        // Looks one token ahead. A key without a number after it falls to the last branch and
        // moves on by one token only, so in "Gain Fc 100" the Fc is still found.
        if (i + 1 < tokens.size()) {
            if (const std::optional<float> v = number(tokens[i + 1])) {
                value = *v;
                hasValue = true;
            }
        }
        if (key == QLatin1String("fc") && hasValue) {
            fc = value;
            hasFc = true;
            i += 2;
        } else if (key == QLatin1String("gain") && hasValue) {
            gain = value;
            i += 2;
        } else if (key == QLatin1String("q") && hasValue) {
            q = value;
            hasQ = true;
            i += 2;
        } else if (key == QLatin1String("bw") && i + 1 < tokens.size() &&
                   tokens[i + 1].toLower() == QLatin1String("oct")) {
            if (i + 2 < tokens.size()) {
                if (const std::optional<double> b = number64(tokens[i + 2])) {
                    // Bandwidth in octaves to Q: 1 octave gives 1.414 / 1 = 1.41, and 2 octaves
                    // give 2 / 3 = 0.67. The bound in the test below also keeps the value within
                    // float range for the cast.
                    const double p = std::pow(2.0, *b);
                    const double bq = std::sqrt(p) / (p - 1);
                    if (std::isfinite(bq) && std::fabs(bq) <= 1e30) { // a bandwidth of 0 octaves has no Q
                        q = float(bq);
                        hasQ = true;
                    }
                }
            }
            // This may step past the end when the number is missing; the loop condition then ends
            // the scan.
            i += 3;
        } else {
            // Slopes are written as one token, such as "12dB". A bare "dB" after a gain lands here
            // as well, but what is left of it is empty and number() rejects that, so it does not
            // become a slope.
            if (key.endsWith(QLatin1String("db")))
                if (const std::optional<float> s = number(QStringView(key).chopped(2))) {
                    slope = *s;
                    hasSlope = true;
                }
            i += 1;
        }
    }
    if (!hasFc)
        return std::nullopt;
    EqFilter f;
    // The text carries no ids, so parsing it twice gives filters that compare unequal.
    f.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    f.type = *type;
    f.freq = fc;
    f.gain = filterType::hasGain(*type) ? gain : 0;
    // A peak without Q gets the same 1.41 as the graphic bands.
    f.q = hasQ ? q : (*type == FilterType::Peak ? 1.41f : 0.707f);
    f.slope = 12;
    if (filterType::hasSlope(*type) && hasSlope) {
        const double s = std::trunc(slope);
        // Limited before the cast, so a huge number cannot overflow int: 3 becomes 6, 18.9 becomes
        // 18 and 100 becomes 48.
        f.slope = s < 7 ? 6 : s > 47 ? 48 : int(s);
    }
    f.channel = channel;
    f.on = on;
    return f;
}

} // namespace

// Compares exactly, so the caller has to pass upper case.
std::optional<FilterType> typeForCode(const QString &upperCode) {
    for (const Code &c : kCodes)
        if (upperCode == QLatin1String(c.code))
            return c.type;
    return std::nullopt;
}

QString codeFor(FilterType t) { return filterType::apoCode(t); }

std::optional<float> number(QStringView token) { return parseWhole<float>(token); }
std::optional<double> number64(QStringView token) { return parseWhole<double>(token); }

QString n(double v) {
    // The largest double has 309 digits before the point; with sign, point and two decimals it
    // still fits.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    if (r.ec != std::errc())
        return QStringLiteral("0");
    QString s = QString::fromLatin1(buf, r.ptr - buf);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

std::optional<Result> parse(const QString &text) {
    Result res;
    EqChannel channel = EqChannel::Both;
    // Only whole lines inside the bound are read.
    qsizetype readable = text.size();
    // Backs up to the last line break at or before the bound, so a line cut by the bound is left
    // out whole instead of being read as a shorter number. The index is valid because the text is
    // longer than the bound.
    if (readable > maxTextChars) {
        readable = maxTextChars;
        while (readable > 0 && !isNewline(text[readable]))
            --readable;
    }
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isNewline(text[end]))
            ++end;
        const QStringView raw = QStringView(text).mid(start, end - start);
        const bool inBound = end <= readable;
        start = end + 1;
        const std::optional<Line> line = readLine(raw);
        if (!line)
            continue;
        // Lines past the bound are still split, only to be counted.
        if (!inBound) {
            ++res.skipped;
            continue;
        }
        if (line->key == QLatin1String("preamp")) {
            // Takes the first token, so a unit after it does not matter. Several preamp lines add
            // up: -3 and -2 give -5. A preamp line without a readable number changes nothing and
            // is not counted as skipped.
            if (!line->tokens.isEmpty())
                if (const std::optional<float> v = number(line->tokens[0]))
                    res.preamp = res.preamp.value_or(0) + *v;
        } else if (line->key == QLatin1String("channel")) {
            // A set makes case, order and repeats irrelevant. Only L alone or R alone picks a
            // side; "L R", "all" or an empty list means both, until the next channel line.
            QSet<QString> set;
            for (const QString &t : line->tokens)
                set.insert(t.toUpper());
            channel = set == QSet<QString>{QStringLiteral("L")}   ? EqChannel::Left
                      : set == QSet<QString>{QStringLiteral("R")} ? EqChannel::Right
                                                                  : EqChannel::Both;
        } else if (line->key.startsWith(QLatin1String("filter"))) {
            // The prefix test accepts "filter" with or without a number, and the number itself is
            // ignored. Once maxFilters is reached, further filter lines count as skipped.
            std::optional<EqFilter> f =
                res.filters.size() < maxFilters ? parseFilter(line->tokens, channel) : std::nullopt;
            if (f)
                res.filters << *f;
            else
                ++res.skipped;
        } else {
            ++res.skipped;
        }
    }
    if (res.filters.isEmpty() && !res.preamp)
        return std::nullopt;
    return res;
}

QString format(const EqProfile &profile) {
    QString out;
    out += QStringLiteral("# ") + EqProfile::oneLine(profile.name) + QStringLiteral(", from Quavora\n");
    out += QStringLiteral("Preamp: ") + n(profile.preamp) + QStringLiteral(" dB\n");
    int k = 1;
    EqChannel current = EqChannel::Both;
    // Graphic bands act on both channels, so putting them first needs no channel line before them.
    const QList<EqFilter> all = EqFilter::graphic(profile.gains) + profile.filters;
    for (const EqFilter &f : all) {
        if (f.channel != current) {
            current = f.channel;
            out += QStringLiteral("Channel: ") +
                   (current == EqChannel::Left    ? QStringLiteral("L")
                    : current == EqChannel::Right ? QStringLiteral("R")
                                                  : QStringLiteral("all")) +
                   u'\n';
        }
        const QString head = (f.on ? QStringLiteral("ON ") : QStringLiteral("OFF ")) + codeFor(f.type) +
                             QStringLiteral(" Fc ") + n(f.freq) + QStringLiteral(" Hz");
        const auto line = [&](int num, const QString &rest) {
            out += QStringLiteral("Filter ") + QString::number(num) + QStringLiteral(": ") + head + rest + u'\n';
        };
        if (filterType::hasGain(f.type)) {
            line(k++, QStringLiteral(" Gain ") + n(f.gain) + QStringLiteral(" dB Q ") + n(f.q));
        } else if (filterType::hasSlope(f.type) && f.slope > 12) {
            // The engine never builds more than the steepest cascade; neither does the text.
            const int slope = std::min(f.slope, EqFilter::maxSlope);
            // A cascade is written as several lines with one head and different Q: slope 24 gives
            // two lines, with Q 0.54 and 1.31.
            const int m = slope / 12, nn = slope / 6;
            for (int j = 0; j < m; ++j) {
                const double qj = 1.0 / (2.0 * std::cos((2 * j + 1) * std::numbers::pi / (2.0 * nn)));
                line(k + j, QStringLiteral(" Q ") + n(float(qj)));
            }
            k += m;
        } else if (filterType::hasSlope(f.type) && f.slope < 12) {
            // The note starts with a hash, so parse() ignores it. Read back, the filter has slope
            // 12 and Q 0.5.
            out += QStringLiteral("# 6 dB/oct ") +
                   (f.type == FilterType::LowPass ? QStringLiteral("low pass") : QStringLiteral("high pass")) +
                   QStringLiteral(": APO has no first-order filter, so this is a gentle 12 dB/oct one\n");
            line(k++, QStringLiteral(" Q 0.5"));
        } else {
            // Slope 12 exactly, and the types with neither gain nor slope.
            line(k++, QStringLiteral(" Q ") + n(f.q));
        }
    }
    return out;
}

} // namespace ApoConfig
