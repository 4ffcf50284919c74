#pragma once
// A fake Plex Media Server on a FakePeer: a music library generated from a seed, paged listings that
// honour "X-Plex-Container-Start"/"X-Plex-Container-Size" and report totalSize, the sections' genres and
// the album filter by genre (album listings name no genre, artists do, as real servers answer), search,
// loudness levels,
// audio playlists whose edits change real state, play reports and the stream decision.
// Any thread: its state is guarded, and the peer's thread serves. Routes a test adds later on the same
// peer win over these, so one answer can be replaced while the rest keeps working.
#include "Plex/MediaServer.h"
#include "support/FakePeer.h"

#include <QJsonObject>
#include <QStringList>
#include <random>

class FakePlex {
public:
    struct Section {
        QString key;
        QString title;
        QString type = QStringLiteral("artist"); // music; any other type is listed but holds nothing
        int artists = 0;
        int albumsPerArtist = 0;
        int tracksPerAlbum = 0;
        QStringList locations;
    };
    struct Options {
        quint32 seed = 1;
        QString token = QStringLiteral("fake-token");
        QString machineId = QStringLiteral("fakemachine0123456789");
        QList<Section> sections;
    };
    // A music section of artists x albums x tracks songs.
    static Section music(const QString &key, int artists, int albumsPerArtist, int tracksPerAlbum);
    static Section other(const QString &key, const QString &type, const QString &title);

    FakePlex(FakePeer &peer, Options options);
    ~FakePlex();
    FakePlex(const FakePlex &) = delete;
    FakePlex &operator=(const FakePlex &) = delete;

    FakePeer &peer() const { return peer_; }
    QUrl base() const { return peer_.base(); }
    const Options &options() const { return options_; }
    // The stored server that reaches this fake at its first address, with its music sections.
    MediaServer server(const QString &name = QStringLiteral("Den")) const {
        MediaServer s;
        s.name = name;
        s.url = base().toString();
        s.token = options_.token;
        s.machineId = options_.machineId;
        for (const Section &section : options_.sections)
            if (section.type == u"artist")
                s.sections << section.key;
        return s;
    }

    // Answers one request as the fake server does (for routes that wrap it).
    FakeResponse handle(const FakeRequest &req);

    // The generated library, in natural order (artist, album, track number).
    QStringList artistKeys(const QString &section) const;
    QStringList albumKeys(const QString &section) const;
    QStringList trackKeys(const QString &section) const;
    QStringList albumTrackKeys(const QString &album) const;
    // The genre an album is filed under (album listings do not name it), and a genre's key on the server.
    QString albumGenre(const QString &album) const;
    static QString genreKey(const QString &genre);
    // The JSON object served for a library item or playlist; empty when unknown.
    QJsonObject item(const QString &ratingKey) const;

    // Playlists. `type` other than "audio" makes a playlist that audio listings leave out.
    QString addPlaylist(const QString &title, const QStringList &trackKeys, bool smart = false,
                        const QString &type = QStringLiteral("audio"));
    bool hasPlaylist(const QString &key) const;
    QString playlistTitle(const QString &key) const;
    QStringList playlistSongs(const QString &key) const; // song keys, entry order
    QList<qint64> playlistEntryIds(const QString &key) const;
    QByteArray playlistPoster(const QString &key) const;
    QStringList playlistKeys() const;

    // Play reports as received: the scrobbled song keys and every timeline query.
    QStringList scrobbles() const;
    QList<QUrlQuery> timelines() const;

    // The answer of the stream decision (default: 200 with a small JSON body).
    void setDecision(FakeResponse response);

    // The generated answer to a request: a test route can replace some answers and pass the rest here.
    FakeResponse answer(const FakeRequest &req) { return handle(req); }

private:
    struct Node;
    struct Entry {
        qint64 id;
        QString song;
    };
    struct List;

    void generate();
    QStringList keysOf(const QString &section, QStringView type) const;
    FakeResponse sectionAll(const QString &section, const FakeRequest &req);
    FakeResponse sectionSearch(const QString &section, const FakeRequest &req);
    FakeResponse sectionGenres(const QString &section, const FakeRequest &req);
    FakeResponse metadata(const QStringList &parts, const FakeRequest &req);
    FakeResponse hubSearch(const FakeRequest &req);
    FakeResponse levels(const QString &streamId, const FakeRequest &req);
    FakeResponse playlists(const QStringList &parts, const FakeRequest &req);
    FakeResponse artwork(const FakeRequest &req);
    QByteArray playlistJson(const List &list) const;
    QList<QString> songsOfUri(const QString &uri, bool *ok) const;
    qint64 sortNumber(const Node &n, const QString &field) const;
    void sortNodes(QList<const Node *> &nodes, const QString &sort, quint32 salt) const;

    struct Alive {
        std::mutex mutex;
        FakePlex *self = nullptr;
    };

    FakePeer &peer_;
    const Options options_;
    std::shared_ptr<Alive> alive_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    QHash<QString, QList<const Node *>> sorted_; // section, type and sort -> that order; the sort fields never change
    QHash<QString, Node *> byKey_;
    QHash<qint64, Node *> byStream_;
    std::vector<std::unique_ptr<List>> lists_;
    qint64 nextKey_ = 1000;
    qint64 nextEntry_ = 1;
    quint32 requests_ = 0;
    QStringList scrobbles_;
    QList<QUrlQuery> timelines_;
    FakeResponse decision_;
};
