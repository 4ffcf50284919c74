#pragma once
// The actions a library item offers in its context menu, "more" menu or action sheet: songs, albums,
// artists, server playlists, stem playlists and their entries; and the flows that make playlists.
// Building a list only reads state; each chosen action runs as a task that outlives the menu, reports
// through the presenter's toasts and asks through its prompts, confirmations and sheets. A value: copies
// share the services. GUI thread.
#include "Playback/StemPlaylist.h"
#include "Playback/StemPlaylistItem.h"
#include "Playback/StemSetting.h"
#include "Plex/Album.h"
#include "Plex/Artist.h"
#include "Plex/Playlist.h"
#include "Plex/Track.h"
#include "UI/Components/overlays/SheetAction.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class LibraryFacts;
class Overlays;
class PlayerPort;
class PlexClient;
class Settings;
class StemPlaylists;
class StemServer;
class Ui;
struct DownloadGroup;

class MediaMenu {
public:
    // Any of them may be null (or go while a task runs): what needs it then does nothing.
    struct Services {
        QPointer<PlayerPort> player;
        QPointer<LibraryFacts> facts;
        QPointer<PlexClient> plex;
        QPointer<StemServer> stems;
        QPointer<StemPlaylists> stemPlaylists;
        QPointer<Settings> settings;
    };
    // The songs an action works on, loaded anew whenever an action needs them; may throw.
    using Source = std::function<QCoro::Task<QList<Track>>()>;

    MediaMenu(Overlays *overlays, Ui *ui, Services services);
    // Over the installed App's services.
    static MediaMenu forApp(Ui *ui);
    // The navigation state the actions use; null when the menu was made without one.
    Ui *ui() const;

    // The menus.
    QList<SheetAction> track(const Track &track, const QList<SheetAction> &extra = {}, bool allowGoTo = true) const;
    QList<SheetAction> album(const Album &album, const QList<SheetAction> &extra = {}, bool allowGoTo = true) const;
    QList<SheetAction> artist(const Artist &artist) const;
    QList<SheetAction> playlist(const Playlist &playlist, const QList<SheetAction> &extra = {},
                                std::function<void(const Playlist &)> changed = {},
                                std::function<void()> deleted = {}) const;
    QList<SheetAction> stemPlaylist(const StemPlaylist &list, const QList<SheetAction> &extra = {},
                                    bool onPage = false) const;
    QList<SheetAction> stemItem(const StemPlaylistItem &item, const QString &listId) const;

    // The flows that make playlists.
    void copyToStems(const Playlist &playlist, std::function<void(const StemPlaylist &)> onCreated = {}) const;
    void newPlaylist(const QList<Track> &tracks, std::function<void()> onCreated = {}) const;
    void newEmptyPlaylist(std::function<void()> onCreated = {}) const;
    void newStemPlaylist(const QList<Track> &tracks, std::function<void(const StemPlaylist &)> onCreated = {}) const;
    void chooseMix(const QList<Track> &tracks, std::function<void(const Mix &)> done) const;

    // An album's name in texts: its title, an em dash and its artist.
    static QString collectionName(const Album &album);
    // The songs' keys a server playlist can hold, in order: every key not beginning with "stem:".
    static QStringList serverKeys(const QList<Track> &tracks);
    // What the listener reads of a failure: ours as written, another's from its what().
    static QString errorText(const std::exception &e);
    // "1 song", "12 songs".
    static QString songCount(qint64 n);
    // A server playlist asked for songs none of which is on a server.
    static QString notOnServer();

private:
    QList<SheetAction> queueActions(const Source &source) const;
    QList<SheetAction> collection(const QString &name, const std::optional<DownloadGroup> &group, const Source &source,
                                  const std::optional<QString> &playlistKey, const QList<SheetAction> &extra,
                                  bool confirmDownload, bool stemmed) const;
    QList<SheetAction> downloadActions(const QString &name, const DownloadGroup &group, const Source &source,
                                       bool confirm) const;
    SheetAction stemNow(const Source &source) const;
    void withTracks(const Source &source, std::function<void(const QList<Track> &)> body) const;
    QList<SheetAction> playlistEdits(const Playlist &playlist, std::function<void(const Playlist &)> changed) const;
    SheetAction deleteAction(const Playlist &playlist, std::function<void()> deleted) const;
    QList<SheetAction> coverChoices(const StemPlaylist &list) const;
    // Inserts into the queue at the next place or the end, then toasts.
    void enqueue(bool next, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) const;
    // Makes the stem playlist and hands it to the caller; false when there is no store to make it in.
    bool makeStemPlaylist(const QString &name, const QList<Track> &tracks, const Mix &mix,
                          const std::function<void(const StemPlaylist &)> &onCreated) const;
    void toast(const QString &text, const QString &icon) const;
    void countEdit() const;
    Source serverSource(QCoro::Task<QList<Track>> (PlexClient::*fetch)(QString), const QString &key) const;

    // The tasks; each holds its own copy of the menu.
    static QCoro::Task<> loadThen(MediaMenu m, Source source, std::function<void(const QList<Track> &)> body);
    static QCoro::Task<> stemNowTask(MediaMenu m, Source source);
    static QCoro::Task<> renameTask(MediaMenu m, Playlist playlist, QString name,
                                    std::function<void(const Playlist &)> changed);
    static QCoro::Task<> coverTask(MediaMenu m, Playlist playlist, QByteArray jpeg,
                                   std::function<void(const Playlist &)> changed);
    static QCoro::Task<> deleteTask(MediaMenu m, Playlist playlist, std::function<void()> deleted);
    static QCoro::Task<> createTask(MediaMenu m, QString name, QStringList keys, std::function<void()> onCreated);
    static QCoro::Task<> createEmptyTask(MediaMenu m, QString name, std::optional<QString> serverId,
                                         std::function<void()> onCreated);
    static QCoro::Task<> photoArtTask(MediaMenu m, QString id, QByteArray data);

    QPointer<Overlays> overlays_;
    QPointer<Ui> ui_;
    Services s_;
};
