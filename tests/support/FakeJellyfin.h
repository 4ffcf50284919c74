#pragma once
// A fake Jellyfin server on a FakePeer: a music library generated from a seed, item queries that honour
// StartIndex/Limit, SortBy/SortOrder, searchTerm, Filters, Ids and the parent, artist and genre filters,
// the genres (albums are listed without theirs, as many real libraries answer), the two
// sign-in calls, library views and folders, playlists whose edits change real state (entries with their
// own ids, moves by index with the entry taken out), played marks, progress reports and song streams.
// It reads credentials as a 12.0 server does by default: the "MediaBrowser" header or "ApiKey".
// Any thread: its state is guarded, and the peer's thread serves. Routes a test adds later on the same
// peer win over these; handle() lets such a route pass the requests it does not change through.
#include "Plex/MediaServer.h"
#include "support/FakePeer.h"

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>

class FakeJellyfin {
public:
    struct Section {
        QString id;
        QString title;
        QString collectionType = QStringLiteral("music"); // any other type is listed but holds nothing
        int artists = 0;
        int albumsPerArtist = 0;
        int tracksPerAlbum = 0;
        QStringList locations;
    };
    struct Options {
        quint32 seed = 1;
        QString token = QStringLiteral("jf-token");    // answered by a password sign-in
        QString apiKey = QStringLiteral("jf-api-key"); // also accepted as a token
        QString user = QStringLiteral("ann");
        QString password = QStringLiteral("pass word");
        QString userId = QStringLiteral("u0000000000000000000000000000001");
        QString serverId = QStringLiteral("srv00000000000000000000000000001");
        QList<Section> sections;
        // An ordinary user is refused what the server keeps to administrators (image uploads, the
        // library folders) with 403, as the server does.
        bool administrator = true;
        // The release it answers as. 10.8 lacks what 10.9 added (the views and played marks at their new
        // paths, the playlist update) and alone reads an item at the per-user path; every release takes
        // an item's whole record back at "/Items/<id>".
        enum class Release { v10_8, v12 };
        Release release = Release::v12;
    };
    // A music library view of artists x albums x tracks songs.
    static Section music(const QString &id, int artists, int albumsPerArtist, int tracksPerAlbum);

    FakeJellyfin(FakePeer &peer, Options options);
    ~FakeJellyfin();
    FakeJellyfin(const FakeJellyfin &) = delete;
    FakeJellyfin &operator=(const FakeJellyfin &) = delete;

    FakePeer &peer() const { return peer_; }
    QUrl base() const { return peer_.base(); }
    const Options &options() const { return options_; }

    // The stored server that reaches this fake, signed in, with its music libraries switched on.
    MediaServer server(const QString &id, const QString &name = QStringLiteral("Attic")) const {
        MediaServer s;
        s.id = id;
        s.kind = MediaServer::Kind::jellyfin;
        s.name = name;
        s.url = base().toString();
        s.token = options_.token;
        s.userId = options_.userId;
        s.user = options_.user;
        for (const Section &section : options_.sections)
            if (section.collectionType == QLatin1String("music"))
                s.sections << section.id;
        return s;
    }

    // Answers one request as the fake server does (for routes that wrap it).
    FakeResponse handle(const FakeRequest &req);

    // The generated library, in natural order (artist, album, track number).
    QStringList artistIds(const QString &section) const;
    QStringList albumIds(const QString &section) const;
    QStringList trackIds(const QString &section) const;
    QStringList albumTrackIds(const QString &album) const;
    // The JSON object served for an item, with every field; empty when unknown.
    QJsonObject item(const QString &id) const;
    // The genre an album or song is filed under (album listings name none), and that genre's id.
    QString genreOf(const QString &id) const;
    static QString genreId(const QString &name);
    // Marks songs played, the first most recently.
    void markPlayed(const QStringList &songIds);
    // The stream of the song `id` ("/Audio/<id>/stream") serves this file, with byte ranges; a song
    // without one answers a short text.
    void setAudio(const QString &id, const QString &file);

    QString addPlaylist(const QString &name, const QStringList &songIds, bool video = false);
    bool hasPlaylist(const QString &id) const;
    QString playlistName(const QString &id) const;
    QStringList playlistSongs(const QString &id) const; // song ids, entry order
    QStringList playlistEntryIds(const QString &id) const;
    QByteArray playlistImage(const QString &id) const; // the decoded upload
    QStringList playlistIds() const;

    // Play reports as received: played marks (song ids) and start, progress and stop bodies, with their paths.
    QStringList played() const;
    QList<QPair<QString, QJsonObject>> progress() const;
    // Stops whose play session the server never saw start.
    QStringList strayStops() const;
    // The Device of each request's authorization header, as the server reads it (percent-decoded).
    QStringList devices() const;
    // Names asked for in "Fields" that the server does not know (it drops them), first use first.
    QStringList unknownFields() const;

private:
    struct Node;
    struct List;

    void generate();
    const List *findList(const QString &id) const; // lock held
    QStringList idsWhere(const std::function<bool(const Node &)> &keep) const;
    bool authorised(const FakeRequest &req) const;
    void noteFields(const FakeRequest &req);
    QJsonObject user() const; // the user record, with its policy
    FakeResponse items(const FakeRequest &req);
    FakeResponse albumArtists(const FakeRequest &req);
    FakeResponse artistSearch(const FakeRequest &req);
    FakeResponse genres(const FakeRequest &req);
    FakeResponse views();
    FakeResponse folders();
    FakeResponse playlistCall(const QStringList &parts, const FakeRequest &req);
    QJsonObject json(const Node &n, const QStringList &fields) const;
    QJsonObject listJson(const List &l) const;
    void sortNodes(QList<const Node *> &nodes, const QString &sortBy, bool descending);

    FakePeer &peer_;
    const Options options_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Node>> nodes_;
    QHash<QString, Node *> byId_;
    std::vector<std::unique_ptr<List>> lists_;
    quint64 idCounter_ = 0;
    quint32 randomCalls_ = 0;
    qint64 playClock_ = 0;
    QStringList played_;
    QList<QPair<QString, QJsonObject>> progress_;
    QSet<QString> startedSessions_;
    QStringList strayStops_;
    QStringList devices_;
    QStringList unknownFields_;
    QHash<QString, QString> audio_; // song id -> file
};
