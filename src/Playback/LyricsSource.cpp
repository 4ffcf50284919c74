#include "Playback/LyricsSource.h"

#include "Core/AtomicFile.h"
#include "Core/Http.h"
#include "Core/HttpRequest.h"
#include "Core/LenientObject.h"
#include "Core/OnPool.h"
#include "Core/Paths.h"
#include "Core/RegularFile.h"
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
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>
#include <cmath>

namespace {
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

// A record and its lines, both made off the GUI thread.
using Parsed = std::optional<std::pair<LyricsSource::Record, Lyrics>>;
Parsed parsed(const std::optional<LyricsSource::Record> &r) {
    if (!r)
        return std::nullopt;
    return std::pair(*r, LyricsSource::parse(*r));
}
} // namespace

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

QCoro::Task<std::optional<Lyrics>> LyricsSource::lyrics(Track track) {
    QPointer<LyricsSource> self(this);
    const QString path = QDir(dir_).filePath(fileName(track.ratingKey));
    std::optional<Lyrics> stored = co_await cached(path);
    if (stored)
        co_return stored;
    if (!self || misses_.contains(track.ratingKey))
        co_return std::nullopt;

    // Items built before the await: g++ 12 cannot keep a braced list alive across it.
    std::vector<QueryItem> items;
    items.emplace_back(QStringLiteral("track_name"), track.title);
    items.emplace_back(QStringLiteral("artist_name"), track.artist);
    items.emplace_back(QStringLiteral("album_name"), track.album);
    items.emplace_back(QStringLiteral("duration"), roundedSeconds(track.durationMs));
    // Answers are decoded and parsed on the pool: a large one must not hold the GUI thread.
    bool exactUnreached = false, searchUnreached = false;
    std::optional<QByteArray> exact = co_await get(QStringLiteral("get"), items, &exactUnreached);
    if (exact) {
        QCoro::Task<Parsed> parsing = onPool([body = std::move(*exact)] { return parsed(readRecord(body)); });
        Parsed p = co_await std::move(parsing);
        if (p) {
            co_await keep(path, p->first);
            co_return std::move(p->second);
        }
    }
    if (!self)
        co_return std::nullopt;

    items.erase(items.begin() + 2, items.end()); // the title and the artist
    std::optional<QByteArray> found = co_await get(QStringLiteral("search"), items, &searchUnreached);
    if (found) {
        const double seconds = double(track.durationMs) / 1000.0;
        QCoro::Task<Parsed> parsing =
            onPool([body = std::move(*found), seconds] { return parsed(choose(body, seconds)); });
        Parsed p = co_await std::move(parsing);
        if (p) {
            co_await keep(path, p->first);
            co_return std::move(p->second);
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
    request.maxBytes = maxAnswerBytes; // cut off as it arrives, never held whole
    try {
        const HttpResponse answer = co_await http_->session(std::move(request));
        if (answer.status == 200)
            co_return answer.body;
    } catch (const TransportError &e) {
        // A miss too, but the listener hears why; an answer that was refused came from a service that is there.
        if (e.kind() != QNetworkReply::UnknownContentError)
            *unreached = true;
    } catch (const std::exception &) {
        // a failure is a miss like any other answer
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Lyrics>> LyricsSource::cached(QString path) {
    QCoro::Task<std::optional<Lyrics>> reading = onPool([path] {
        const RegularFile::Result file = RegularFile::read(path, maxAnswerBytes);
        if (file.status != RegularFile::Status::read)
            return std::optional<Lyrics>();
        const std::optional<Record> r = readRecord(file.data);
        return r ? std::optional(parse(*r)) : std::nullopt;
    });
    co_return co_await std::move(reading);
}

QCoro::Task<> LyricsSource::keep(QString path, Record record) {
    QFuture<bool> writing = QtConcurrent::run([path, json = record.toJson()] { return AtomicFile::write(path, json); });
    co_await writing; // a failed write only costs a request next time
}
