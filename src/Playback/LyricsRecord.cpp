/*
 * Turns the lyrics service's JSON into records and records into displayable lines. A body holding
 * one object goes through readRecord and a search answer, an array, through choose; both refuse
 * oversized bodies before parsing them and accept only what usable lets through. The chosen record
 * then goes to parse, which prefers timed text over plain text. toJson writes a record back as the
 * kind of object readRecord takes, so a cache file and a direct answer are read the same way.
 */
#include "Playback/LyricsSource.h"

#include "Core/Lenient.h"
#include "Core/LenientObject.h"
#include "Core/ShortText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

// The service's records and their lines: plain values, no network or files.

namespace {
// Search answers further than this from the song's length are other recordings.
constexpr double durationSlackSeconds = 8;

// A carriage return before a line feed is part of the line break, not of the line.
QStringList linesOf(const QString &text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Empty parts are kept: blank lines between verses survive, and an empty text still gives one
    // empty line, which parse removes.
    return t.split(u'\n');
}

// Spaces and tabs of any width; line breaks stay.
bool blank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

QString trimmedBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b).toString();
}

// Minutes and seconds of a stamp in whole milliseconds, or none when that does not fit 64 bits.
std::optional<qint64> stampMs(QStringView minutes, QStringView seconds) {
    const qint64 m = lenient::parseInt64(minutes).value_or(0); // too long to parse counts as 0
    const std::optional<double> s = lenient::parseDouble(seconds);
    // Seconds may exceed 59 and carry a fraction: "1:12.5" is 60000 + 12500 = 72500 ms, and "0:75"
    // is 75000 ms.
    const std::optional<qint64> sMs = s ? lenient::truncateToInt64(*s * 1000.0) : std::nullopt;
    qint64 mMs = 0, total = 0;
    // The builtins return true on overflow. The test of sMs has to stay first, since the addition
    // dereferences it.
    if (!sMs || __builtin_mul_overflow(m, qint64(60000), &mMs) || __builtin_add_overflow(mMs, *sMs, &total))
        return std::nullopt;
    return total;
}

// An empty string is present but not filled; usable accepts it, while choose and parse pass it
// over.
bool filled(const std::optional<QString> &s) { return s && !s->isEmpty(); }

} // namespace

std::optional<LyricsSource::Record> LyricsSource::readRecord(const QByteArray &body) {
    if (body.size() > LyricsSource::maxAnswerBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? LyricsSource::Record::usable(doc.object()) : std::nullopt;
}

namespace {
// Absent, null, or of the kind asked for.
bool ofType(const QJsonObject &o, QLatin1String key, QJsonValue::Type type) {
    const QJsonValue v = o.value(key);
    return v.isUndefined() || v.isNull() || v.type() == type;
}

} // namespace

std::optional<LyricsSource::Record> LyricsSource::choose(const QByteArray &body, double seconds) {
    if (body.size() > LyricsSource::maxAnswerBytes)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    QList<LyricsSource::Record> kept;
    // A body that is not an array gives an empty one here, and so no record.
    for (const QJsonValue &v : doc.array()) {
        const std::optional<LyricsSource::Record> r = LyricsSource::Record::usable(v);
        // The limit itself is excluded: for a song of 200 seconds a record of 193 is kept and one
        // of 192 is not. A record without a duration counts as 0 seconds, so it drops out unless
        // the song is shorter than 8 seconds or its length is unknown.
        if (r && (seconds <= 0 || std::abs(r->duration.value_or(0) - seconds) < durationSlackSeconds))
            kept.push_back(*r);
    }
    auto chosen = std::find_if(kept.cbegin(), kept.cend(), [](const auto &r) { return filled(r.syncedLyrics); });
    if (chosen == kept.cend())
        chosen = std::find_if(kept.cbegin(), kept.cend(), [](const auto &r) { return filled(r.plainLyrics); });
    // When nothing was kept, cbegin equals cend, and the check below then returns none.
    if (chosen == kept.cend())
        chosen = kept.cbegin();
    return chosen != kept.cend() ? std::optional(*chosen) : std::nullopt;
}

std::optional<LyricsSource::Record> LyricsSource::Record::usable(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    // Types are checked on the raw object, before fromJson reads it through LenientObject, so a
    // field of the wrong type rejects the whole record.
    if (!ofType(o, QLatin1String("syncedLyrics"), QJsonValue::String) ||
        !ofType(o, QLatin1String("plainLyrics"), QJsonValue::String) ||
        !ofType(o, QLatin1String("instrumental"), QJsonValue::Bool) ||
        !ofType(o, QLatin1String("duration"), QJsonValue::Double))
        return std::nullopt;
    std::optional<Record> r = fromJson(v);
    // An object with only a duration, or with instrumental set to false and no lyrics field, is
    // refused.
    if (!r || (!r->syncedLyrics && !r->plainLyrics && !r->instrumental.value_or(false)))
        return std::nullopt;
    return r;
}

std::optional<LyricsSource::Record> LyricsSource::Record::fromJson(const QJsonValue &v) {
    const auto o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    return Record{o->str(u"syncedLyrics"), o->str(u"plainLyrics"), o->boolean(u"instrumental"), o->real(u"duration")};
}

QByteArray LyricsSource::Record::toJson() const {
    QJsonObject o;
    if (syncedLyrics)
        o.insert(QStringLiteral("syncedLyrics"), *syncedLyrics);
    if (plainLyrics)
        o.insert(QStringLiteral("plainLyrics"), *plainLyrics);
    if (instrumental)
        o.insert(QStringLiteral("instrumental"), *instrumental);
    if (duration)
        o.insert(QStringLiteral("duration"), *duration);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Lyrics LyricsSource::parse(const Record &record) {
    Lyrics out;
    if (filled(record.syncedLyrics)) {
        // Digits are required on both sides of the colon, which keeps tags such as "[ar:...]" from
        // matching.
        static const QRegularExpression stamp(QStringLiteral(R"(\[([0-9]+):([0-9]+(?:\.[0-9]+)?)\])"));
        for (const QString &line : linesOf(*record.syncedLyrics)) {
            // Lines are counted in text order, before sorting, so a longer text loses its last
            // written lines, not its latest times.
            if (out.lines.size() >= maxLines)
                break;
            // One line may carry several stamps: "[0:10][0:50]Hello" becomes "Hello" at 10000 and
            // again at 50000 ms.
            QList<qint64> times;
            qsizetype end = -1;
            for (auto it = stamp.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                // Moves on even when the time does not fit, so that stamp is still cut from the
                // text. Whatever stands before the last stamp is dropped.
                end = m.capturedEnd(0);
                if (const std::optional<qint64> ms = stampMs(m.capturedView(1), m.capturedView(2)))
                    times.push_back(*ms);
            }
            if (end < 0)
                continue; // no stamp: empty lines and tags such as "[ar:...]"
            const QString text = ShortText::clip(trimmedBlanks(QStringView(line).mid(end)), maxLineLength);
            for (qint64 ms : times)
                if (out.lines.size() < maxLines)
                    out.lines.push_back(LyricLine{ms, text});
        }
        // Repeated stamps put lines out of order. The stable sort keeps lines with equal times as
        // they were written.
        std::stable_sort(out.lines.begin(), out.lines.end(),
                         [](const LyricLine &a, const LyricLine &b) { return a.ms < b.ms; });
        out.synced = true;
        return out;
    }
    for (const QString &line : linesOf(record.plainLyrics.value_or(QString()))) {
        if (out.lines.size() >= maxLines)
            break;
        // Unlike timed text, plain lines keep their leading and trailing blanks.
        out.lines.push_back(LyricLine{0, ShortText::clip(line, maxLineLength)});
    }
    // Without any plain text, linesOf still returned one empty line; an instrumental record should
    // have no lines at all.
    if (out.lines.size() == 1 && out.lines.front().text.isEmpty())
        out.lines.clear();
    out.instrumental = record.instrumental.value_or(false);
    return out;
}
