#pragma once
// The lyrics of library songs from the public lyrics service, each answer used kept as a small file in
// Caches/"lyrics" and each song found nowhere remembered until the process ends. GUI thread (requests go
// through Http); cache files are read and written on pool threads.
#include "Core/QueryItem.h"
#include "Playback/Lyrics.h"
#include "Plex/Track.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <optional>
#include <vector>

class Http;
class QJsonValue;

class LyricsSource : public QObject {
    Q_OBJECT
public:
    // The service's answer for one song, also the content of a cache file. Any thread.
    struct Record {
        std::optional<QString> syncedLyrics;
        std::optional<QString> plainLyrics;
        std::optional<bool> instrumental;
        std::optional<double> duration; // seconds
        // Any JSON object (null fields count as absent); anything else is no record.
        static std::optional<Record> fromJson(const QJsonValue &v);
        // A record worth keeping: lyrics text or the instrumental mark, every field of its own type
        // ("{}" or a lyrics field holding a number is no answer at all).
        static std::optional<Record> usable(const QJsonValue &v);
        QByteArray toJson() const; // absent fields left out
        bool operator==(const Record &) const = default;
    };

    // Keeps its cache files in `dir` (made when missing) and asks the service at `base` (ending in "/").
    LyricsSource(Http *http, const QString &dir, const QUrl &base, QObject *parent = nullptr);

    // The program's instance, made on first use: Caches/"lyrics" and the public service.
    static LyricsSource &shared();

    // The lyrics of a library song (title, artist, album, duration and rating key are used), or none
    // when nothing was found. A cached answer wins; a song found nowhere is not asked for again.
    QCoro::Task<std::optional<Lyrics>> lyrics(Track track);

    // A record as lines: timed lines sorted by time when it has synced lyrics, else its plain lines;
    // at most maxLines lines of at most maxLineLength UTF-16 units each.
    static Lyrics parse(const Record &record);
    // The largest answer or cache file read (a song's lyrics are a few kilobytes).
    static constexpr qint64 maxAnswerBytes = qint64(1) << 20;
    static constexpr int maxLines = 5000;
    static constexpr int maxLineLength = 500;
    // The usable record of a whole body (a "get" answer or a cache file): a JSON object, not oversized.
    static std::optional<Record> readRecord(const QByteArray &body);
    // The record a "search" answer offers for a song of `seconds` (0: any length): synced lyrics first,
    // then plain ones, then any usable record within a few seconds of the length.
    static std::optional<Record> choose(const QByteArray &searchBody, double seconds);
    // The cache file's name of a rating key: "/" becomes "_"; a key holding a NUL or longer than
    // `maxKeyBytes` bytes is named after its SHA-1 instead.
    static QString fileName(const QString &ratingKey);
    static constexpr int maxKeyBytes = 200;

    // As lyrics(), but a song not found because the service could not be reached at all throws
    // TransportError: the listener is told the lookup failed, not that the song has none.
    QCoro::Task<std::optional<Lyrics>> lyricsOrUnreachable(Track track);

    QString dir() const { return dir_; }
    // Whether the song was found nowhere since this instance was made.
    bool missed(const QString &ratingKey) const { return misses_.contains(ratingKey); }
    // Whether the song's last miss was for want of any answer from the service (no network).
    bool unreached(const QString &ratingKey) const { return unreached_.contains(ratingKey); }

private:
    // The body of a 200 answer of one operation; none for any other status or failure. `unreached`
    // is set when no answer came at all.
    QCoro::Task<std::optional<QByteArray>> get(QString operation, std::vector<QueryItem> items, bool *unreached);
    // The lines of a usable cache file, read and parsed on the pool.
    QCoro::Task<std::optional<Lyrics>> cached(QString path);
    QCoro::Task<> keep(QString path, Record record);

    Http *http_;
    QString dir_;
    QUrl base_;
    QSet<QString> misses_;
    QSet<QString> unreached_;
};
