#include "Playback/LyricsSource.h"

#include "Core/AtomicFile.h"
#include "Core/Http.h"
#include "Core/HttpRequest.h"
#include "Core/LenientObject.h"
#include "Core/Paths.h"
#include "Core/TransportError.h"
#include "Core/Url.h"
#include "Playback/LyricsService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>

namespace {
// Search answers further than this from the song's length are other recordings.
constexpr double durationSlackSeconds = 8;

// A carriage return before a line feed is part of the line break, not of the line.
QStringList linesOf(const QString &text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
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
    const std::optional<qint64> sMs = s ? lenient::truncateToInt64(*s * 1000.0) : std::nullopt;
    qint64 mMs = 0, total = 0;
    if (!sMs || __builtin_mul_overflow(m, qint64(60000), &mMs) || __builtin_add_overflow(mMs, *sMs, &total))
        return std::nullopt;
    return total;
}

// The song's length in whole seconds, halves away from zero.
qint64 roundedSeconds(qint64 ms) {
    qint64 s = ms / 1000;
    const qint64 rest = ms % 1000;
    if (rest >= 500)
        ++s;
    else if (rest <= -500)
        --s;
    return s;
}

bool filled(const std::optional<QString> &s) { return s && !s->isEmpty(); }

// A record from a whole body: it must be a JSON object.
std::optional<LyricsSource::Record> recordOf(const QByteArray &body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() ? LyricsSource::Record::fromJson(doc.object()) : std::nullopt;
}
} // namespace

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

LyricsSource::LyricsSource(Http *http, const QString &dir, const QUrl &base, QObject *parent)
    : QObject(parent), http_(http), dir_(dir), base_(base) {
    QDir().mkpath(dir_); // a failure shows as cache files that never appear
}

LyricsSource &LyricsSource::shared() {
    // Made on first use on the GUI thread and kept for the process, with its own request layer: no
    // offline cache, which would answer for the service when the network is gone.
    static LyricsSource *instance =
        new LyricsSource(new Http(LyricsService::timeoutMs / 1000.0, LyricsService::timeoutMs / 1000.0, QString()),
                         QDir(Paths::caches()).filePath(QStringLiteral("lyrics")), QUrl(LyricsService::base));
    return *instance;
}

QString LyricsSource::fileName(const QString &ratingKey) {
    const QByteArray utf8 = ratingKey.toUtf8();
    // A NUL would cut the path short and an over-long name cannot be opened.
    if (ratingKey.contains(QChar(0)) || utf8.size() > maxKeyBytes)
        return QStringLiteral("k-") +
               QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex()) +
               QStringLiteral(".json");
    return QString(ratingKey).replace(u'/', u'_') + QStringLiteral(".json");
}

Lyrics LyricsSource::parse(const Record &record) {
    Lyrics out;
    if (filled(record.syncedLyrics)) {
        static const QRegularExpression stamp(QStringLiteral(R"(\[([0-9]+):([0-9]+(?:\.[0-9]+)?)\])"));
        for (const QString &line : linesOf(*record.syncedLyrics)) {
            QList<qint64> times;
            qsizetype end = -1;
            for (auto it = stamp.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                end = m.capturedEnd(0);
                if (const std::optional<qint64> ms = stampMs(m.capturedView(1), m.capturedView(2)))
                    times.push_back(*ms);
            }
            if (end < 0)
                continue; // no stamp: empty lines and tags such as "[ar:...]"
            const QString text = trimmedBlanks(QStringView(line).mid(end));
            for (qint64 ms : times)
                out.lines.push_back(LyricLine{ms, text});
        }
        std::stable_sort(out.lines.begin(), out.lines.end(),
                         [](const LyricLine &a, const LyricLine &b) { return a.ms < b.ms; });
        out.synced = true;
        return out;
    }
    for (const QString &line : linesOf(record.plainLyrics.value_or(QString())))
        out.lines.push_back(LyricLine{0, line});
    if (out.lines.size() == 1 && out.lines.front().text.isEmpty())
        out.lines.clear();
    out.instrumental = record.instrumental.value_or(false);
    return out;
}

QCoro::Task<std::optional<Lyrics>> LyricsSource::lyrics(Track track) {
    QPointer<LyricsSource> self(this);
    const QString path = QDir(dir_).filePath(fileName(track.ratingKey));
    const std::optional<Record> stored = co_await cached(path);
    if (stored)
        co_return parse(*stored);
    if (!self || misses_.contains(track.ratingKey))
        co_return std::nullopt;

    // Items built before the await: g++ 12 cannot keep a braced list alive across it.
    std::vector<QueryItem> items;
    items.emplace_back(QStringLiteral("track_name"), track.title);
    items.emplace_back(QStringLiteral("artist_name"), track.artist);
    items.emplace_back(QStringLiteral("album_name"), track.album);
    items.emplace_back(QStringLiteral("duration"), roundedSeconds(track.durationMs));
    bool exactUnreached = false, searchUnreached = false;
    const std::optional<QByteArray> exact = co_await get(QStringLiteral("get"), items, &exactUnreached);
    if (exact) {
        if (const std::optional<Record> r = recordOf(*exact)) {
            co_await keep(path, *r);
            co_return parse(*r);
        }
    }
    if (!self)
        co_return std::nullopt;

    items.erase(items.begin() + 2, items.end()); // the title and the artist
    const std::optional<QByteArray> found = co_await get(QStringLiteral("search"), items, &searchUnreached);
    if (found) {
        const QJsonDocument doc = QJsonDocument::fromJson(*found);
        const double seconds = double(track.durationMs) / 1000.0;
        QList<Record> kept;
        for (const Record &r : lenient::list<Record>(doc.array()))
            if (seconds <= 0 || std::abs(r.duration.value_or(0) - seconds) < durationSlackSeconds)
                kept.push_back(r);
        auto chosen = std::find_if(kept.cbegin(), kept.cend(), [](const Record &r) { return filled(r.syncedLyrics); });
        if (chosen == kept.cend())
            chosen = std::find_if(kept.cbegin(), kept.cend(), [](const Record &r) { return filled(r.plainLyrics); });
        if (chosen == kept.cend())
            chosen = kept.cbegin();
        if (chosen != kept.cend()) {
            const Record r = *chosen;
            co_await keep(path, r);
            co_return parse(r);
        }
    }
    if (self) {
        misses_.insert(track.ratingKey);
        if (exactUnreached && searchUnreached)
            unreached_.insert(track.ratingKey);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Lyrics>> LyricsSource::lyricsOrUnreachable(Track track) {
    QPointer<LyricsSource> self(this);
    const QString key = track.ratingKey;
    auto pending = lyrics(std::move(track));
    std::optional<Lyrics> got = co_await std::move(pending);
    if (!got && self && self->unreached(key))
        throw TransportError(QNetworkReply::UnknownNetworkError, false,
                             QStringLiteral("The lyrics service could not be reached."));
    co_return got;
}

QCoro::Task<std::optional<QByteArray>> LyricsSource::get(QString operation, std::vector<QueryItem> items,
                                                         bool *unreached) {
    HttpRequest request(Url::with(base_.resolved(QUrl(operation)), items));
    request.setHeader(QByteArrayLiteral("User-Agent"), LyricsService::userAgent());
    request.timeoutMs = LyricsService::timeoutMs;
    request.neverCache = true;
    try {
        const HttpResponse answer = co_await http_->session(std::move(request));
        if (answer.status == 200)
            co_return answer.body;
    } catch (const TransportError &) {
        *unreached = true; // a miss too, but the listener hears why
    } catch (const std::exception &) {
        // a failure is a miss like any other answer
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<LyricsSource::Record>> LyricsSource::cached(QString path) {
    QFuture<std::optional<Record>> reading = QtConcurrent::run([path] {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::optional<Record>();
        return recordOf(f.readAll());
    });
    co_return co_await reading;
}

QCoro::Task<> LyricsSource::keep(QString path, Record record) {
    QFuture<bool> writing = QtConcurrent::run([path, json = record.toJson()] { return AtomicFile::write(path, json); });
    co_await writing; // a failed write only costs a request next time
}
