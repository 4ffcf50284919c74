#pragma once
// A library in memory behind LibraryCalls: songs, albums and artists the test sets, every request
// recorded, answers either on the next turn of the event loop or held until the test releases them (in
// any order), failures on demand. "titleSort:desc" answers in reverse, so the order shows. Test thread.
#include "Core/AppError.h"
#include "UI/Components/services/LibraryCalls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QCoro/QCoroTimer>
#include <algorithm>
#include <chrono>

class FakeLibrary : public QObject {
    Q_OBJECT
public:
    struct Ask {
        QString what; // "page", "random", "albums", "genreAlbums", "artists", "album", "albumTracks",
                      // "artistAlbums", "artistTracks", "played", "newest", "search" (the text in `sort`)
        qint64 start = 0;
        int size = 0;
        QString sort; // the sort, or the item's key
    };

    QList<Track> songs;
    QList<Album> albums;
    QList<Artist> artists;
    QList<Playlist> playlists; // listed, and found by the search
    // The search's answer for a text; any other text finds up to 12 of each kind whose title (or artist)
    // contains it.
    QHash<QString, SearchResults> answers;
    QList<Ask> asks;
    bool hold = false; // answers wait for release()
    QString failure;   // non-empty: requests fail with it
    int failFrom = -1; // requests from this position on fail (with `failure`, else "Server error")
    bool neverAnswer = false;
    QList<QList<Track>> played; // playTracks' songs
    QList<int> playedStart;
    QList<bool> playedShuffled;
    int radios = 0;
    bool radioFails = false;
    // The start page: recently played albums and the newest songs (newest first), each cut to the count
    // asked; `failing` names kinds of request that fail on their own ("played", "newest", "albums").
    QList<Album> recent;
    QList<Track> newest;
    QSet<QString> failing;
    int albumRadios = 0;
    bool stemChange = false; // what re-matching the stem playlists reports
    int stemRefreshes = 0;
    int downloadRefreshes = 0;

    static QList<Track> makeSongs(int n, const QString &prefix = QStringLiteral("s")) {
        QList<Track> out;
        out.reserve(n);
        for (int i = 0; i < n; ++i) {
            Track t;
            t.ratingKey = prefix + QString::number(i);
            t.title = QStringLiteral("Song %1").arg(i, 5, 10, QLatin1Char('0'));
            t.artist = QStringLiteral("Artist %1").arg(i % 7);
            out << t;
        }
        return out;
    }

    ~FakeLibrary() override { letGo(); }

    // Ends every request still waiting (they fail: the library went away) and runs the event loop until
    // none is left: no request outlives the library, none is left waiting at exit. The owner calls it
    // while what the requests answer to is still whole.
    void letGo() {
        closing_ = true;
        QDeadlineTimer deadline(60000); // only bounds a hang
        while (pending_ > 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }

    // Answers the held request at `ask` (its position in `asks`).
    void release(int ask) { open_.insert(ask); }
    void releaseAll() {
        for (int i = 0; i < asks.size(); ++i)
            open_.insert(i);
    }
    int count(const QString &what) const {
        return int(std::count_if(asks.begin(), asks.end(), [&](const Ask &a) { return a.what == what; }));
    }

    LibraryCalls calls() {
        LibraryCalls c;
        c.tracksPage = [this](qint64 start, int size, QString sort) { return page(start, size, std::move(sort)); };
        c.randomTracks = [this](int n) { return random(n); };
        c.albums = [this](QString sort) {
            return list(QStringLiteral("albums"), std::move(sort), &FakeLibrary::albums);
        };
        c.genreAlbums = [this](std::optional<QString> genre) { return genreAlbums(std::move(genre)); };
        c.artists = [this](QString sort) {
            return list(QStringLiteral("artists"), std::move(sort), &FakeLibrary::artists);
        };
        c.album = [this](QString key) { return record(std::move(key)); };
        c.albumTracks = [this](QString key) {
            return byKey(QStringLiteral("albumTracks"), std::move(key), &FakeLibrary::songs, &Track::albumKey);
        };
        c.artistAlbums = [this](QString key) {
            return byKey(QStringLiteral("artistAlbums"), std::move(key), &FakeLibrary::albums, &Album::artistKey);
        };
        c.artistTracks = [this](QString key) {
            return byKey(QStringLiteral("artistTracks"), std::move(key), &FakeLibrary::songs, &Track::artistKey);
        };
        c.search = [this](QString text) { return search(std::move(text)); };
        c.playlists = [this](QString sort) {
            return list(QStringLiteral("playlists"), std::move(sort), &FakeLibrary::playlists);
        };
        c.playlistTracks = [this](QString key) { return playlistSongs(std::move(key)); };
        c.playTracks = [this](const QList<Track> &t, int start, bool shuffle) {
            played << t;
            playedStart << start;
            playedShuffled << shuffle;
        };
        c.startSongRadio = [this]() { return radio(); };
        c.startAlbumRadio = [this]() {
            ++albumRadios;
            return radio();
        };
        c.recentlyPlayed = [this](int n) { return cut(QStringLiteral("played"), n, &FakeLibrary::recent); };
        c.recentlyAddedTracks = [this](int n) { return cut(QStringLiteral("newest"), n, &FakeLibrary::newest); };
        c.refreshStemPlaylists = [this]() { return stems(); };
        c.refreshDownloads = [this]() { return downloadsRefresh(); };
        c.libraryKey = [this] { return libraryKey; };
        return c;
    }
    QString libraryKey = QStringLiteral("s1@http://127.0.0.1/1");

private:
    // Waits as the test says; true when the request is to fail. Polls rather than awaiting a signal:
    // a signal emitted twice before the first delivery would resume a finished wait.
    QCoro::Task<bool> gate(int ask) {
        const Pending pending(this);
        do {
            co_await QCoro::sleepFor(std::chrono::milliseconds(hold || neverAnswer ? 2 : 0));
            if (closing_)
                throw AppError(QStringLiteral("The library went away"));
        } while (neverAnswer || (hold && !open_.contains(ask)));
        co_return !failure.isEmpty() && (failFrom < 0 || ask >= failFrom);
    }
    // A request under way: letGo() waits for it.
    struct Pending {
        explicit Pending(FakeLibrary *l) : library(l) { ++library->pending_; }
        ~Pending() { --library->pending_; }
        Pending(const Pending &) = delete;
        Pending &operator=(const Pending &) = delete;
        FakeLibrary *library;
    };
    QString failText() const { return failure; }

    QCoro::Task<TracksPage> page(qint64 start, int size, QString sort) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("page"), start, size, sort};
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(failText());
        QList<Track> all = songs;
        if (sort.startsWith(QLatin1String("titleSort:desc")))
            std::reverse(all.begin(), all.end());
        co_return TracksPage{all.mid(start, size), qint64(all.size())};
    }
    QCoro::Task<QList<Track>> random(int n) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("random"), 0, n, QStringLiteral("random")};
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(failText());
        co_return songs.mid(0, n);
    }
    template <typename T>
    QCoro::Task<QList<T>> list(QString what, QString sort, QList<T> FakeLibrary::*items) {
        const int ask = int(asks.size());
        asks << Ask{what, 0, 0, sort};
        const bool fails = co_await gate(ask);
        if (fails || failing.contains(what))
            throw AppError(failure.isEmpty() ? QStringLiteral("Server error") : failText());
        QList<T> out = this->*items;
        if (sort.startsWith(QLatin1String("titleSort:desc")))
            std::reverse(out.begin(), out.end());
        co_return out;
    }
    // Albums as filed by genre, as the facade answers for servers whose albums name their genre: those
    // with a genre, or with exactly `genre` (the text in `sort`, "" for all), in list order.
    QCoro::Task<QList<Album>> genreAlbums(std::optional<QString> genre) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("genreAlbums"), 0, 0, genre.value_or(QString())};
        QPointer<FakeLibrary> self(this);
        const bool fails = co_await gate(ask);
        if (!self || fails || self->failing.contains(QStringLiteral("albums")))
            throw AppError(self && !self->failure.isEmpty() ? self->failText() : QStringLiteral("Server error"));
        const auto nfc = [](const QString &s) { return s.normalized(QString::NormalizationForm_C); };
        QList<Album> out;
        for (const Album &a : self->albums)
            if (a.genre && !a.genre->isEmpty() && (!genre || nfc(*a.genre) == nfc(*genre)))
                out << a;
        co_return out;
    }
    // An album's songs or an artist's albums or songs: the items whose key field is `key`, in list order.
    template <typename T>
    QCoro::Task<QList<T>> byKey(QString what, QString key, QList<T> FakeLibrary::*items,
                                std::optional<QString> T::*field) {
        const int ask = int(asks.size());
        asks << Ask{what, 0, 0, key};
        QPointer<FakeLibrary> self(this);
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(self->failText());
        QList<T> out;
        for (const T &item : self->*items)
            if (item.*field == key)
                out << item;
        co_return out;
    }
    // A playlist's songs: as many of the songs as it counts, each an entry of its own.
    QCoro::Task<QList<Track>> playlistSongs(QString key) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("playlistTracks"), 0, 0, key};
        QPointer<FakeLibrary> self(this);
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(self->failText());
        qint64 n = 0;
        for (const Playlist &p : std::as_const(self->playlists))
            if (p.ratingKey == key)
                n = p.trackCount;
        QList<Track> out = self->songs.mid(0, n);
        for (qsizetype i = 0; i < out.size(); ++i)
            out[i].playlistItemId = 1000 + i;
        co_return out;
    }
    // The full record: the album of that key as listed, else none.
    QCoro::Task<std::optional<Album>> record(QString key) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("album"), 0, 0, key};
        QPointer<FakeLibrary> self(this);
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(self->failText());
        for (const Album &a : std::as_const(self->albums))
            if (a.ratingKey == key)
                co_return a;
        co_return std::nullopt;
    }
    template <typename T>
    QCoro::Task<QList<T>> cut(QString what, int n, QList<T> FakeLibrary::*items) {
        const int ask = int(asks.size());
        asks << Ask{what, 0, n, QString()};
        const bool fails = co_await gate(ask);
        if (fails || failing.contains(what))
            throw AppError(failure.isEmpty() ? QStringLiteral("Server error") : failure);
        co_return (this->*items).mid(0, n);
    }
    QCoro::Task<bool> stems() {
        const Pending pending(this);
        ++stemRefreshes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        co_return stemChange;
    }
    QCoro::Task<> downloadsRefresh() {
        const Pending pending(this);
        ++downloadRefreshes;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    QCoro::Task<SearchResults> search(QString text) {
        const int ask = int(asks.size());
        asks << Ask{QStringLiteral("search"), 0, 0, text};
        const bool fails = co_await gate(ask);
        if (fails)
            throw AppError(failText());
        if (answers.contains(text))
            co_return answers.value(text);
        SearchResults r;
        const auto has = [&](const QString &s) { return s.contains(text, Qt::CaseInsensitive); };
        for (const Artist &a : std::as_const(artists))
            if (r.artists.size() < 12 && has(a.title))
                r.artists << a;
        for (const Album &a : std::as_const(albums))
            if (r.albums.size() < 12 && (has(a.title) || has(a.artist)))
                r.albums << a;
        for (const Track &t : std::as_const(songs))
            if (r.tracks.size() < 12 && (has(t.title) || has(t.artist)))
                r.tracks << t;
        for (const Playlist &p : std::as_const(playlists))
            if (r.playlists.size() < 12 && has(p.title))
                r.playlists << p;
        co_return r;
    }
    QCoro::Task<> radio() {
        const Pending pending(this);
        ++radios;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (radioFails)
            throw AppError(QStringLiteral("No music found in your library"));
    }

    QSet<int> open_;
    int pending_ = 0;
    bool closing_ = false;
};
