#pragma once
// A destination pushed on a tab's stack: its kind and the values it carries. Two routes are equal when
// kind and every value are (records field by field). Any thread.
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Playlist.h"

#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

class Route {
    Q_GADGET
    QML_VALUE_TYPE(route)
    Q_PROPERTY(Kind kind READ kind CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QStringList texts READ texts CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)
public:
    enum Kind {
        Artists,
        Albums,
        Songs,
        RecentlyAdded,
        Playlists,
        Genres,
        Downloads,
        DownloadQueue,
        TabBar,
        WebRadio,
        Eq,
        EqFilters,
        EqFilterPage,
        Servers,
        ServerList,
        Server,
        StemServer,
        Quality,
        Storage,
        Appearance,
        NowPlayingOptions,
        StemEditor,
        LibraryLayout,
        About,
        GenrePage,
        ArtistPage,
        AlbumPage,
        PlaylistPage,
        StemPlaylistPage
    };
    Q_ENUM(Kind)
    static constexpr int kindCount = StemPlaylistPage + 1;

    Route() = default;
    // A route without values (Artists ... About); the kinds with values need their maker below.
    static Route of(Kind kind);
    static Route eqFilters(const QString &profileId);
    static Route eqFilterPage(const QString &profileId, const QString &filterId);
    static Route server(const QString &id); // a server id, "new-plex" or "new-jellyfin"
    static Route genrePage(const QString &genre);
    static Route artistPage(const Artist &artist);
    static Route albumPage(const Album &album);
    static Route playlistPage(const Playlist &playlist);
    static Route stemPlaylistPage(const QString &id);
    // A route from its kind and text values; the record kinds take a key, then a title.
    static Route fromTexts(Kind kind, const QStringList &texts);
    // Whether `kind` carries values.
    static bool hasValues(Kind kind);

    Kind kind() const { return kind_; }
    QString name() const;
    // The text values in order (ids, names); empty for the record kinds.
    QStringList texts() const { return texts_; }
    const std::optional<Artist> &artist() const { return artist_; }
    const std::optional<Album> &album() const { return album_; }
    const std::optional<Playlist> &playlist() const { return playlist_; }
    // The kind and its values for people: "AlbumPage · Title", "EqFilterPage · p1 · f2", "Songs".
    QString label() const;

    bool operator==(const Route &) const = default;

private:
    Kind kind_ = Artists;
    QStringList texts_;
    std::optional<Artist> artist_;
    std::optional<Album> album_;
    std::optional<Playlist> playlist_;
};

size_t qHash(const Route &route, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(Route)
