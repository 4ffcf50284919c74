/*
 * Builds the action sheets of songs, albums, artists, server playlists and stem playlists, and
 * carries out what a chosen action does. The builders return SheetActions whose closures hold
 * copies of what they need, so they still work after the builder has returned. Songs mostly come
 * through a Source, a function that starts loading them when the action runs; withTracks() awaits
 * it, reports a failure or an empty result, and otherwise passes the songs on. Server work runs in
 * static coroutines that end in a toast or a callback. Services and overlays may be null and are
 * tested where they are used.
 */
#include "UI/Components/menus/MediaMenu.h"
#include "Core/AppError.h"
#include "Core/NotSignedIn.h"
#include "Core/Settings.h"
#include "Downloads/DownloadGroup.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "Playback/StemPlaylists.h"
#include "Plex/MediaSource.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"
#include "UI/Components/add-to-playlist/MixOption.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/LibraryFacts.h"
#include "UI/Components/services/PlayerPort.h"

#include <QDateTime>
#include <QSet>

namespace {
const QString kInfo = QStringLiteral("info.circle");
const QString kCheck = QStringLiteral("checkmark");
const QString kNextIcon = QStringLiteral("text.line.first.and.arrowtriangle.forward");
const QString kEndIcon = QStringLiteral("text.line.last.and.arrowtriangle.forward");
const QString kTrash = QStringLiteral("trash");
const QString kWave = QStringLiteral("waveform");
const QString kSliders = QStringLiteral("slider.horizontal.3");
constexpr int kConfirmOver = 20;         // songs a confirmed download may hold without asking
// This one decides whether to ask at all; the loaded songs are then held against kConfirmOver as
// well. A playlist counted at 50 starts at once, one counted at 51 that loads 51 songs asks.
constexpr int kPlaylistConfirmOver = 50; // a server playlist's download asks above this many songs
constexpr int kCoverChoices = 20;

SheetAction act(const QString &title, const QString &icon, bool destructive, std::function<void()> run) {
    SheetAction a;
    a.title = title;
    a.icon = icon;
    a.destructive = destructive;
    a.run = std::move(run);
    return a;
}

QString quoted(const QString &name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// Wraps songs already at hand as a task, so they can take the same path as songs fetched from a
// server. The parameter is by value because the coroutine's frame must own it.
QCoro::Task<QList<Track>> ready(QList<Track> tracks) { co_return tracks; }

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }
} // namespace

MediaMenu::MediaMenu(Overlays *overlays, Ui *ui, Services services)
    : overlays_(overlays), ui_(ui), s_(std::move(services)) {}

// Takes what the installed App has. With no App the services stay as Services makes them, and with
// no Ui there are no overlays; actions test for what they need when they run.
MediaMenu MediaMenu::forApp(Ui *ui) {
    Services s;
    if (App *app = App::instance()) {
        s.player = app->player();
        s.facts = app->facts();
        s.plex = app->plex();
        s.stems = app->stems();
        s.stemPlaylists = app->stemPlaylists();
        s.settings = app->settings();
    }
    return MediaMenu(ui ? ui->overlays() : nullptr, ui, s);
}

Ui *MediaMenu::ui() const { return ui_; }

QString MediaMenu::collectionName(const Album &album) {
    return album.title + QStringLiteral(" \u2014 ") + album.artist;
}

// Keeps the keys a server playlist can hold, in their order. Keys 12, stem:7 and 15 give 12 and
// 15; a list of stem: keys alone gives an empty list, which newPlaylist() tests for.
QStringList MediaMenu::serverKeys(const QList<Track> &tracks) {
    QStringList keys;
    for (const Track &t : tracks)
        if (!t.ratingKey.startsWith(QLatin1String("stem:")))
            keys << t.ratingKey;
    return keys;
}

// The dynamic cast tells the program's own errors, which carry a message as a QString, from other
// exceptions, whose what() is read as UTF-8.
QString MediaMenu::errorText(const std::exception &e) {
    if (const auto *app = dynamic_cast<const AppError *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QString MediaMenu::songCount(qint64 n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
}

QString MediaMenu::notOnServer() { return QStringLiteral("Couldn't create: these songs aren't on a server"); }

void MediaMenu::toast(const QString &text, const QString &icon) const {
    if (overlays_)
        overlays_->hud(text, icon);
}

// Raises the counter by one, so an edit shows as a new value. Rename, cover, delete and empty
// creation call it after the server has accepted the change; createTask() leaves it to its
// caller's callback.
void MediaMenu::countEdit() const {
    if (ui_)
        ui_->setPlaylistEdits(ui_->playlistEdits() + 1);
}

// Binds one of the client's track fetches to a key. The client is held through a QPointer, so a
// sheet that outlives it finds null and not a dangling pointer. The lambda itself is no coroutine:
// NotSignedIn is thrown straight out of source(), so callers must make that call inside their try
// block, not just the await.
MediaMenu::Source MediaMenu::serverSource(QCoro::Task<QList<Track>> (PlexClient::*fetch)(QString),
                                          const QString &key) const {
    QPointer<PlexClient> plex = s_.plex;
    return [plex, fetch, key]() -> QCoro::Task<QList<Track>> {
        if (!plex)
            throw NotSignedIn();
        return ((*plex).*fetch)(key);
    };
}

// ---- songs, albums, artists

QList<SheetAction> MediaMenu::track(const Track &track, const QList<SheetAction> &extra, bool allowGoTo) const {
    // The one song is wrapped as a Source, so the queue and stem actions are the same ones that
    // albums use. The order of the code is the order on the sheet: queue, download removal,
    // playlist, stems, navigation, then the caller's extras.
    const Source source = [track] { return ready({track}); };
    QList<SheetAction> out = queueActions(source);
    if (s_.facts) {
        // The removal entry shows only when a loose record has this song's key; groups have their
        // own removal in downloadActions().
        const QList<DownloadRecord> loose = s_.facts->looseRecords();
        const bool mine = std::any_of(loose.cbegin(), loose.cend(),
                                      [&](const DownloadRecord &r) { return r.track.ratingKey == track.ratingKey; });
        if (mine) {
            QPointer<LibraryFacts> facts = s_.facts;
            out << act(QStringLiteral("Remove Download"), kTrash, true, [facts, track] {
                if (facts)
                    facts->remove({track});
            });
        }
    }
    const MediaMenu self = *this;
    out << act(QStringLiteral("Add to Playlist\u2026"), QStringLiteral("text.badge.plus"), false, [self, track] {
        if (self.overlays_)
            self.overlays_->addToPlaylist({track}, QString(), std::nullopt);
    });
    // Stem entries need a part file, an index that holds something and a song without stems. A
    // song being stemmed or queued gets an entry with an empty action, which shows the state
    // without sending the song again; another state, or none, offers Stem Now.
    if (track.partFile && s_.facts && !s_.facts->stemIndexEmpty() && !s_.facts->hasStems(track)) {
        const std::optional<StemState> state = s_.facts->stemState(track);
        if (state == StemState::stemming)
            out << act(QStringLiteral("Stemming\u2026"), kWave, false, [] {});
        else if (state == StemState::queued)
            out << act(QStringLiteral("Queued for Stems"), kWave, false, [] {});
        else
            out << stemNow(source);
    }
    // The album is put together from the song's own fields, so the menu needs no request before it
    // opens the page. Without an albumKey there is nothing to open, and the entry is left out.
    if (allowGoTo && track.albumKey) {
        Album a;
        a.ratingKey = *track.albumKey;
        a.title = track.album;
        a.artist = track.artist;
        a.artistKey = track.artistKey;
        a.year = track.year;
        a.thumb = track.thumb;
        out << act(QStringLiteral("Go to Album"), QStringLiteral("square.stack"), false, [self, a] {
            if (self.ui_)
                self.ui_->showInLibrary(Route::albumPage(a));
        });
    }
    if (allowGoTo && track.artistKey) {
        const Artist a{*track.artistKey, track.artist, track.artist, std::nullopt};
        out << act(QStringLiteral("Go to Artist"), QStringLiteral("music.mic"), false, [self, a] {
            if (self.ui_)
                self.ui_->showInLibrary(Route::artistPage(a));
        });
    }
    return out + extra;
}

QList<SheetAction> MediaMenu::album(const Album &album, const QList<SheetAction> &extra, bool allowGoTo) const {
    // Coverage of 12 of 12 drops Stem Now from the sheet, 11 of 12 keeps it. Until the coverage is
    // ready, or with no entry for this album, the flag stays false and the action is offered.
    bool stemmed = false;
    if (s_.facts && s_.facts->coverageReady())
        if (const std::optional<Coverage> c = s_.facts->albumCoverage(album.ratingKey))
            stemmed = c->withStems >= c->total;
    QList<SheetAction> more;
    if (allowGoTo && album.artistKey) {
        const Artist a{*album.artistKey, album.artist, album.artist, std::nullopt};
        const MediaMenu self = *this;
        more << act(QStringLiteral("Go to Artist"), QStringLiteral("music.mic"), false, [self, a] {
            if (self.ui_)
                self.ui_->showInLibrary(Route::artistPage(a));
        });
    }
    // The group is stamped when the sheet is built, not when the download starts. Its id() is what
    // downloadActions() looks up to tell a new download from a kept one.
    const DownloadGroup group{
        DownloadGroup::Kind::album, album.ratingKey, album.title, album.artist, album.thumb, {}, now()};
    return collection(collectionName(album), group, serverSource(&PlexClient::albumTracks, album.ratingKey),
                      std::nullopt, more + extra, false, stemmed);
}

// Built like album(), but with confirmDownload set, so downloadActions() asks first when more than
// 20 songs were loaded. It adds no navigation entry and takes no extras.
QList<SheetAction> MediaMenu::artist(const Artist &artist) const {
    bool stemmed = false;
    if (s_.facts && s_.facts->coverageReady())
        if (const std::optional<Coverage> c = s_.facts->artistCoverage(artist.ratingKey))
            stemmed = c->withStems >= c->total;
    const DownloadGroup group{
        DownloadGroup::Kind::artist, artist.ratingKey, artist.title, QStringLiteral("Artist"), artist.thumb, {}, now()};
    return collection(artist.title, group, serverSource(&PlexClient::artistTracks, artist.ratingKey), std::nullopt, {},
                      true, stemmed);
}

QList<SheetAction> MediaMenu::collection(const QString &name, const std::optional<DownloadGroup> &group,
                                         const Source &source, const std::optional<QString> &playlistKey,
                                         const QList<SheetAction> &extra, bool confirmDownload, bool stemmed) const {
    // The common sheet of albums, artists and server playlists. The Source is passed on unstarted,
    // so building the sheet loads no songs. A missing group leaves out the download entries, and
    // playlistKey is handed on to the add-to-playlist overlay.
    QList<SheetAction> out = queueActions(source);
    if (group)
        out << downloadActions(name, *group, source, confirmDownload);
    const MediaMenu self = *this;
    out << act(QStringLiteral("Add to Playlist\u2026"), QStringLiteral("text.badge.plus"), false,
               [self, source, name, playlistKey] {
                   self.withTracks(source, [self, name, playlistKey](const QList<Track> &tracks) {
                       if (self.overlays_)
                           self.overlays_->addToPlaylist(tracks, name, playlistKey);
                   });
               });
    if (!stemmed)
        out << stemNow(source);
    return out + extra;
}

QList<SheetAction> MediaMenu::queueActions(const Source &source) const {
    const MediaMenu self = *this;
    return {
        act(QStringLiteral("Play Next"), kNextIcon, false,
            [self, source] {
                self.withTracks(source,
                                [self](const QList<Track> &tracks) { self.enqueue(true, tracks, std::nullopt); });
            }),
        act(QStringLiteral("Add to Queue"), kEndIcon, false,
            [self, source] {
                self.withTracks(source,
                                [self](const QList<Track> &tracks) { self.enqueue(false, tracks, std::nullopt); });
            }),
    };
}

// For Play Next, index 3 gives position 4 and index -1 gives 0, the front of the queue; anything
// below -1 is raised to -1 first. Add to Queue uses the queue's length, one past its last entry.
// Without a player nothing is inserted and no toast claims it.
void MediaMenu::enqueue(bool next, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) const {
    if (!s_.player)
        return;
    // Read when the songs are here: the queue may have moved while they loaded.
    const int at = next ? std::max(s_.player->index(), -1) + 1 : s_.player->queueLength();
    s_.player->insert(at, tracks, mixes);
    if (next)
        toast(QStringLiteral("Playing Next"), kNextIcon);
    else
        toast(QStringLiteral("Added to Queue"), kEndIcon);
}

// Which entries appear is settled while the sheet is built, by looking up the group's id: an
// unknown group gets Download, a kept one gets Update and Remove.
QList<SheetAction> MediaMenu::downloadActions(const QString &name, const DownloadGroup &group, const Source &source,
                                              bool confirm) const {
    const MediaMenu self = *this;
    if (!s_.facts || !s_.facts->downloadGroup(group.id())) {
        return {act(QStringLiteral("Download"), QStringLiteral("arrow.down.circle"), false,
                    [self, name, group, source, confirm] {
                        self.withTracks(source, [self, name, group, confirm](const QList<Track> &tracks) {
                            // A closure of its own, because it runs either at once or later from
                            // the confirm overlay. It copies the songs, since `tracks` refers to a
                            // list in the frame of loadThen(), which may have ended by then.
                            auto start = [self, group, tracks] {
                                if (self.s_.facts)
                                    self.s_.facts->download(group, tracks);
                                self.toast(QStringLiteral("Downloading"), QStringLiteral("arrow.down.circle"));
                            };
                            // Decided on the loaded count: with `confirm` set, 20 songs start at
                            // once and 21 ask first. With no overlays to ask through, the download
                            // starts.
                            if (confirm && tracks.size() > kConfirmOver && self.overlays_)
                                self.overlays_->confirm(
                                    QStringLiteral("Download ") + songCount(tracks.size()) + QLatin1Char('?'),
                                    quoted(name) + QStringLiteral(" will play without your server, stems "
                                                                  "and all."),
                                    QStringLiteral("Download"), false, start);
                            else
                                start();
                        });
                    })};
    }
    const QString id = group.id();
    // Update loads the songs afresh and hands them to download() under the same group, without
    // asking whatever their count. Remove asks first and needs just the group's id, so it loads
    // nothing.
    return {
        act(QStringLiteral("Update Download"), QStringLiteral("arrow.triangle.2.circlepath"), false,
            [self, group, source] {
                self.withTracks(source, [self, group](const QList<Track> &tracks) {
                    if (self.s_.facts)
                        self.s_.facts->download(group, tracks);
                    self.toast(QStringLiteral("Download Updated"), QStringLiteral("arrow.triangle.2.circlepath"));
                });
            }),
        act(QStringLiteral("Remove Download"), kTrash, true,
            [self, name, id] {
                if (!self.overlays_)
                    return;
                self.overlays_->confirm(QStringLiteral("Remove Download?"),
                                        quoted(name) + QStringLiteral(" will no longer be available offline."),
                                        QStringLiteral("Remove"), true, [self, id] {
                                            if (self.s_.facts)
                                                self.s_.facts->removeGroup(id);
                                        });
            }),
    };
}

SheetAction MediaMenu::stemNow(const Source &source) const {
    const MediaMenu self = *this;
    return act(QStringLiteral("Stem Now"), kWave, false, [self, source] { stemNowTask(self, source); });
}

// The parameters are by value so that the coroutine's frame owns the menu and the source: the
// closure that started it may be gone when an await resumes. The caller drops the returned task; a
// QCoro task starts at once and runs on without it.
QCoro::Task<> MediaMenu::stemNowTask(MediaMenu m, Source source) {
    int sent = 0;
    // One try spans the load and the stem request, so a failed load also reads "Couldn't queue".
    try {
        QList<Track> tracks;
        {
            auto pending = source();
            tracks = co_await std::move(pending);
        }
        if (!m.s_.stems)
            co_return;
        auto asked = m.s_.stems->stemNow(tracks);
        sent = co_await std::move(asked);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't queue: ") + errorText(e), kWarning);
        co_return;
    }
    // The text follows the count that stemNow() answered, not the number of songs loaded: an album
    // of 12 with an answer of 3 reads "Stemming 3 songs next".
    if (sent == 0)
        m.toast(QStringLiteral("Already has stems"), kInfo);
    else if (sent == 1)
        m.toast(QStringLiteral("Stemming next"), kWave);
    else
        m.toast(QStringLiteral("Stemming ") + songCount(sent) + QStringLiteral(" next"), kWave);
}

void MediaMenu::withTracks(const Source &source, std::function<void(const QList<Track> &)> body) const {
    loadThen(*this, source, std::move(body));
}

// Ends in one of three ways: a warning when loading throws, a notice when the list is empty, or a
// call of `body`. So `body` can count on at least one song. It is called outside the try, which
// keeps its own errors from being reported as a failed load.
QCoro::Task<> MediaMenu::loadThen(MediaMenu m, Source source, std::function<void(const QList<Track> &)> body) {
    QList<Track> tracks;
    try {
        auto pending = source();
        tracks = co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't load songs: ") + errorText(e), kWarning);
        co_return;
    }
    if (tracks.isEmpty()) {
        m.toast(QStringLiteral("Nothing to add"), kInfo);
        co_return;
    }
    body(tracks);
}

// ---- server playlists

QList<SheetAction> MediaMenu::playlist(const Playlist &playlist, const QList<SheetAction> &extra,
                                       std::function<void(const Playlist &)> changed,
                                       std::function<void()> deleted) const {
    // The playlist's own entries follow the common ones: copy to stems, the edits, the caller's
    // extras, and deletion last. A smart playlist gets no edits.
    const MediaMenu self = *this;
    QList<SheetAction> more;
    more << act(QStringLiteral("Copy to Stem Playlist\u2026"), QStringLiteral("doc.on.doc"), false,
                [self, playlist] { self.copyToStems(playlist); });
    if (!playlist.smart)
        more << playlistEdits(playlist, changed);
    more << extra << deleteAction(playlist, deleted);
    const DownloadGroup group{DownloadGroup::Kind::playlist,
                              playlist.ratingKey,
                              playlist.title,
                              QStringLiteral("Playlist"),
                              playlist.thumb,
                              {},
                              now()};
    // The final false keeps Stem Now on the sheet, as no coverage is looked up for a playlist.
    return collection(playlist.title, group, serverSource(&PlexClient::playlistTracks, playlist.ratingKey),
                      playlist.ratingKey, more, playlist.trackCount > kPlaylistConfirmOver, false);
}

QList<SheetAction> MediaMenu::playlistEdits(const Playlist &playlist,
                                            std::function<void(const Playlist &)> changed) const {
    // `changed` gets a copy of the playlist with its new title or cover, after the server has
    // accepted it. On failure a toast is shown and the callback does not run.
    const MediaMenu self = *this;
    QList<SheetAction> out{
        act(QStringLiteral("Rename\u2026"), QStringLiteral("pencil"), false, [self, playlist, changed] {
            if (!self.overlays_)
                return;
            self.overlays_->prompt(
                QStringLiteral("Rename Playlist"), std::nullopt, playlist.title, QStringLiteral("Save"), QString(),
                [self, playlist, changed](const QString &name) { renameTask(self, playlist, name, changed); });
        })};
    // Offered only where the upload can work: some servers keep covers to their administrators.
    if (s_.plex && !s_.plex->canSetPlaylistArt(playlist.ratingKey))
        return out;
    out << act(QStringLiteral("Change Cover\u2026"), QStringLiteral("photo"), false, [self, playlist, changed] {
        if (!self.overlays_)
            return;
        self.overlays_->pickPhoto([self, playlist, changed](const QByteArray &data) {
            // The picked data becomes a JPEG before anything is sent; no value means it could not
            // be used, and the upload never starts.
            const std::optional<QByteArray> jpeg = StemPlaylists::coverJpeg(data);
            if (!jpeg) {
                self.toast(QStringLiteral("Couldn't use that photo"), kWarning);
                return;
            }
            coverTask(self, playlist, *jpeg, changed);
        });
    });
    return out;
}

// route() yields the source that holds the playlist and the key that source knows it by; the
// request must use this local key. No client or no match is thrown as NotSignedIn, so it ends in
// the same kind of toast as a failed request.
QCoro::Task<> MediaMenu::renameTask(MediaMenu m, Playlist playlist, QString name,
                                    std::function<void(const Playlist &)> changed) {
    try {
        const auto hit = m.s_.plex ? m.s_.plex->route(playlist.ratingKey) : std::nullopt;
        if (!hit)
            throw NotSignedIn();
        const auto [source, local] = *hit;
        auto pending = source->renamePlaylist(local, name);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't rename: ") + errorText(e), kWarning);
        co_return;
    }
    m.countEdit();
    if (changed) {
        // The parameter is the coroutine's own copy, so the caller learns of the new title through
        // changed() alone.
        playlist.title = name;
        changed(playlist);
    }
}

QCoro::Task<> MediaMenu::coverTask(MediaMenu m, Playlist playlist, QByteArray jpeg,
                                   std::function<void(const Playlist &)> changed) {
    std::optional<QString> thumb;
    try {
        if (!m.s_.plex)
            throw NotSignedIn();
        auto pending = m.s_.plex->setPlaylistArt(playlist.ratingKey, jpeg);
        thumb = co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't upload: ") + errorText(e), kWarning);
        co_return;
    }
    m.countEdit();
    if (changed) {
        // An upload that answers with no thumb leaves the old one in the copy passed on.
        if (thumb)
            playlist.thumb = thumb;
        changed(playlist);
    }
    m.toast(QStringLiteral("Cover updated"), kCheck);
}

SheetAction MediaMenu::deleteAction(const Playlist &playlist, std::function<void()> deleted) const {
    const MediaMenu self = *this;
    return act(QStringLiteral("Delete Playlist\u2026"), kTrash, true, [self, playlist, deleted] {
        if (!self.overlays_)
            return;
        self.overlays_->confirm(QStringLiteral("Delete ") + quoted(playlist.title) + QLatin1Char('?'),
                                QStringLiteral("This removes it from the server for every app."),
                                QStringLiteral("Delete"), true,
                                [self, playlist, deleted] { deleteTask(self, playlist, deleted); });
    });
}

// The edit is counted and the toast shown before deleted() runs, so a callback that leaves the
// page comes last. After a failure only the warning is shown.
QCoro::Task<> MediaMenu::deleteTask(MediaMenu m, Playlist playlist, std::function<void()> deleted) {
    try {
        const auto hit = m.s_.plex ? m.s_.plex->route(playlist.ratingKey) : std::nullopt;
        if (!hit)
            throw NotSignedIn();
        const auto [source, local] = *hit;
        auto pending = source->deletePlaylist(local);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't delete: ") + errorText(e), kWarning);
        co_return;
    }
    m.countEdit();
    m.toast(QStringLiteral("Deleted ") + quoted(playlist.title), kTrash);
    if (deleted)
        deleted();
}

// A chain in which each step starts the next: name, load, mix, create. The songs are fetched after
// the name is given and nothing is stored until a mix is picked, so stopping earlier leaves no
// half-made playlist.
void MediaMenu::copyToStems(const Playlist &playlist, std::function<void(const StemPlaylist &)> onCreated) const {
    if (!overlays_)
        return;
    const MediaMenu self = *this;
    const Source source = serverSource(&PlexClient::playlistTracks, playlist.ratingKey);
    overlays_->prompt(QStringLiteral("Copy to Stem Playlist"),
                      QStringLiteral("Every song gets the mix you pick next; change single songs later."),
                      playlist.title, QStringLiteral("Next"), QString(),
                      [self, source, onCreated](const QString &name) {
                          self.withTracks(source, [self, name, onCreated](const QList<Track> &tracks) {
                              self.chooseMix(tracks, [self, name, tracks, onCreated](const Mix &mix) {
                                  if (self.makeStemPlaylist(name, tracks, mix, onCreated))
                                      self.toast(QStringLiteral("Copied ") + songCount(tracks.size()), kCheck);
                              });
                          });
                      });
}

// Songs with server keys go in and the others are left out: 5 songs, 2 of them with stem: keys,
// make a playlist of 3. The keys are worked out before the prompt, so nobody is asked for a name
// in vain.
void MediaMenu::newPlaylist(const QList<Track> &tracks, std::function<void()> onCreated) const {
    // Nothing of these songs could go into a server playlist: say so rather than pretend to create one.
    const QStringList keys = serverKeys(tracks);
    if (keys.isEmpty()) {
        toast(notOnServer(), kWarning);
        return;
    }
    if (!overlays_)
        return;
    const MediaMenu self = *this;
    overlays_->prompt(QStringLiteral("New Playlist"), QStringLiteral("Name it; you can add more songs later."),
                      QString(), QStringLiteral("Create"), QStringLiteral("Playlist name"),
                      [self, keys, onCreated](const QString &name) { createTask(self, name, keys, onCreated); });
}

// Does not count the edit itself, unlike createEmptyTask(); a caller that needs it counted does so
// in onCreated, which runs on success alone.
QCoro::Task<> MediaMenu::createTask(MediaMenu m, QString name, QStringList keys, std::function<void()> onCreated) {
    try {
        if (!m.s_.plex)
            throw NotSignedIn();
        auto pending = m.s_.plex->createPlaylist(name, keys);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't create: ") + errorText(e), kWarning);
        co_return;
    }
    m.toast(QStringLiteral("Created ") + quoted(name), kCheck);
    if (onCreated)
        onCreated();
}

void MediaMenu::newEmptyPlaylist(std::function<void()> onCreated) const {
    if (!overlays_)
        return;
    const MediaMenu self = *this;
    // The name prompt is a closure so that it can open directly or after the server choice. It
    // tests the overlays of its own menu copy, as it may run after this method has returned.
    auto ask = [self, onCreated](std::optional<QString> serverId) {
        if (!self.overlays_)
            return;
        self.overlays_->prompt(
            QStringLiteral("New Playlist"), QStringLiteral("Add songs later with \u201CAdd to Playlist\u201D."),
            QString(), QStringLiteral("Create"), QStringLiteral("Playlist name"),
            [self, serverId, onCreated](const QString &name) { createEmptyTask(self, name, serverId, onCreated); });
    };
    const QList<QPair<QString, QString>> servers =
        s_.plex ? s_.plex->playlistServers() : QList<QPair<QString, QString>>{};
    // Two or more servers are offered as a choice. A single one is taken without asking, and with
    // none the id is passed on as no value.
    if (servers.size() > 1) {
        QList<SheetAction> choices;
        for (const auto &[id, name] : servers) {
            SheetAction a;
            a.title = name.isEmpty() ? QStringLiteral("Server") : name;
            // `id = id` copies the id into the closure, since the server list is local and gone
            // when the choice is made.
            a.run = [ask, id = id] { ask(id); };
            choices << a;
        }
        overlays_->actions(QStringLiteral("Which Server?"), choices);
    } else {
        ask(servers.isEmpty() ? std::nullopt : std::optional<QString>(servers.front().first));
    }
}

QCoro::Task<> MediaMenu::createEmptyTask(MediaMenu m, QString name, std::optional<QString> serverId,
                                         std::function<void()> onCreated) {
    try {
        if (!m.s_.plex)
            throw NotSignedIn();
        auto pending = m.s_.plex->createEmptyPlaylist(name, serverId);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        m.toast(QStringLiteral("Couldn't create: ") + errorText(e), kWarning);
        co_return;
    }
    m.toast(QStringLiteral("Created ") + quoted(name), kCheck);
    m.countEdit();
    if (onCreated)
        onCreated();
}

// ---- stem playlists

void MediaMenu::newStemPlaylist(const QList<Track> &tracks, std::function<void(const StemPlaylist &)> onCreated) const {
    if (!overlays_)
        return;
    const MediaMenu self = *this;
    overlays_->prompt(
        QStringLiteral("New Stem Playlist"), QStringLiteral("Every song in it plays with the mix you pick."), QString(),
        QStringLiteral("Create"), QStringLiteral("Playlist name"), [self, tracks, onCreated](const QString &name) {
            if (!self.s_.stemPlaylists)
                return;
            // With no songs there is nothing a mix could apply to, so the list is made at once
            // with a default mix and no toast; onCreated still runs.
            if (tracks.isEmpty()) {
                self.makeStemPlaylist(name, {}, {}, onCreated);
                return;
            }
            self.chooseMix(tracks, [self, name, tracks, onCreated](const Mix &mix) {
                if (self.makeStemPlaylist(name, tracks, mix, onCreated))
                    self.toast(QStringLiteral("Created ") + quoted(name), kCheck);
            });
        });
}

// Returns false when there is no store, which keeps callers from showing their success toast.
// onCreated runs before the return, so it comes ahead of that toast.
bool MediaMenu::makeStemPlaylist(const QString &name, const QList<Track> &tracks, const Mix &mix,
                                 const std::function<void(const StemPlaylist &)> &onCreated) const {
    if (!s_.stemPlaylists)
        return false;
    const StemPlaylist made = s_.stemPlaylists->create(name, tracks, mix);
    if (onCreated)
        onCreated(made);
    return true;
}

// Offers the playing mix and the saved one, both just for a single song, then the custom presets,
// then the built-in mixes. `done` gets the picked mix; without overlays or settings no sheet opens
// and it is not called.
void MediaMenu::chooseMix(const QList<Track> &tracks, std::function<void(const Mix &)> done) const {
    if (!overlays_ || !s_.settings)
        return;
    const Settings &settings = *s_.settings;
    QList<SheetAction> items;
    // `items` is filled by reference while the sheet is built, but the actions copy `done` and
    // their mix, as they run after this method has returned.
    auto add = [&](const QString &title, const std::optional<QString> &icon, const Mix &mix) {
        SheetAction a;
        a.title = title;
        a.icon = icon;
        a.run = [done, mix] {
            if (done)
                done(mix);
        };
        items << a;
    };
    // A song that is playing and also has a saved mix gets both entries. For several songs there
    // is no single mix to name, so both are left out.
    if (tracks.size() == 1 && s_.player) {
        const QString key = tracks.front().ratingKey;
        if (s_.player->currentKey() == key) {
            const Mix live = s_.player->mix();
            add(QStringLiteral("Current Mix (") + StemPlaylists::label(live, settings) + QLatin1Char(')'),
                QStringLiteral("play.circle"), live);
        }
        if (const std::optional<Mix> saved = s_.player->savedMix(key))
            add(QStringLiteral("This Song\u2019s Mix (") + StemPlaylists::label(*saved, settings) + QLatin1Char(')'),
                QStringLiteral("bookmark"), *saved);
    }
    for (const CustomPreset &p : CustomPreset::load(settings))
        add(p.name, kSliders, p.mix);
    for (const MixOption &o : MixOption::builtIns(settings))
        add(o.label, std::nullopt, o.mix);
    overlays_->actions(QStringLiteral("Choose a Mix"), items);
}

QList<SheetAction> MediaMenu::stemPlaylist(const StemPlaylist &list, const QList<SheetAction> &extra,
                                           bool onPage) const {
    // The caller's extras come first here, whereas track() and collection() append them. An empty
    // list still gets rename, cover and delete, but no entries for playback, download, mix or
    // copying.
    const MediaMenu self = *this;
    const bool has = !list.items.isEmpty();
    const QString id = list.id;
    QList<SheetAction> out = extra;
    if (has) {
        const QList<Track> tracks = list.tracks();
        const QList<Mix> mixes = list.mixes();
        // The songs are at hand with their mixes, so these actions go straight to enqueue()
        // without a Source. They queue the entries as they were when the sheet was built.
        out << act(QStringLiteral("Play Next"), kNextIcon, false,
                   [self, tracks, mixes] { self.enqueue(true, tracks, mixes); });
        out << act(QStringLiteral("Add to Queue"), kEndIcon, false,
                   [self, tracks, mixes] { self.enqueue(false, tracks, mixes); });
        std::optional<QString> thumb;
        if (s_.stemPlaylists)
            thumb = list.thumb(s_.stemPlaylists->artDirectory());
        const DownloadGroup group{
            DownloadGroup::Kind::stemPlaylist, id, list.title, QStringLiteral("Stem Playlist"), thumb, {}, now()};
        // `confirm` is false, so a download of any length starts without asking.
        out << downloadActions(
            list.title, group, [tracks] { return ready(tracks); }, false);
    }
    const QString title = list.title;
    out << act(QStringLiteral("Rename\u2026"), QStringLiteral("pencil"), false, [self, id, title] {
        if (!self.overlays_)
            return;
        self.overlays_->prompt(QStringLiteral("Rename Stem Playlist"), std::nullopt, title, QStringLiteral("Save"),
                               QString(), [self, id](const QString &name) {
                                   if (self.s_.stemPlaylists)
                                       self.s_.stemPlaylists->rename(id, name);
                               });
    });
    // Built along with the sheet, so the check mark shows the cover that was set at that time.
    const QList<SheetAction> covers = coverChoices(list);
    out << act(QStringLiteral("Change Cover\u2026"), QStringLiteral("photo"), false, [self, covers] {
        if (self.overlays_)
            self.overlays_->actions(QStringLiteral("Choose a Cover"), covers);
    });
    if (has) {
        const QList<Track> tracks = list.tracks();
        out << act(QStringLiteral("Set Mix for All Songs\u2026"), kSliders, false, [self, id, tracks] {
            self.chooseMix(tracks, [self, id](const Mix &mix) {
                if (!self.s_.stemPlaylists)
                    return;
                // The entries as they are now, not as the menu saw them: ones added or refreshed while
                // the chooser was open stay.
                const std::optional<StemPlaylist> now = self.s_.stemPlaylists->list(id);
                // A list deleted in the meantime gives no value, and nothing is written back.
                if (!now)
                    return;
                QList<StemPlaylistItem> items = now->items;
                // Normalized once for all entries; setItems() then writes the changed copy back in
                // a single call.
                const Mix normal = MixPresets::normalized(mix);
                for (StemPlaylistItem &item : items)
                    item.mix = normal;
                self.s_.stemPlaylists->setItems(id, items);
            });
        });
        // newPlaylist() does not count the edit, so the callback does it once the server playlist
        // exists.
        out << act(QStringLiteral("Copy to Plex Playlist\u2026"), QStringLiteral("doc.on.doc"), false,
                   [self, tracks] { self.newPlaylist(tracks, [self] { self.countEdit(); }); });
    }
    out << act(QStringLiteral("Delete Stem Playlist"), kTrash, true, [self, id, title, onPage] {
        if (!self.overlays_)
            return;
        self.overlays_->confirm(QStringLiteral("Delete ") + quoted(title) + QLatin1Char('?'),
                                QStringLiteral("Stem playlists are only on this device."), QStringLiteral("Delete"),
                                true, [self, id, onPage] {
                                    if (self.s_.stemPlaylists)
                                        self.s_.stemPlaylists->deletePlaylist(id);
                                    // On the list's own page there is nothing left to show, so the
                                    // page is left; from elsewhere `onPage` is false and the view
                                    // stays.
                                    if (onPage && self.ui_)
                                        self.ui_->pop();
                                });
    });
    return out;
}

// A photo and Automatic come first, then the songs' covers in list order. Automatic clears the
// chosen cover by setting no value.
QList<SheetAction> MediaMenu::coverChoices(const StemPlaylist &list) const {
    const MediaMenu self = *this;
    const QString id = list.id;
    QList<SheetAction> out;
    out << act(QStringLiteral("Choose from Photos\u2026"), QStringLiteral("photo.on.rectangle"), false, [self, id] {
        if (self.overlays_)
            self.overlays_->pickPhoto([self, id](const QByteArray &data) { photoArtTask(self, id, data); });
    });
    out << act(QStringLiteral("Automatic"), QStringLiteral("wand.and.stars"), false, [self, id] {
        if (self.s_.stemPlaylists)
            self.s_.stemPlaylists->setArt(id, std::nullopt);
    });
    QSet<QString> seen;
    for (const StemPlaylistItem &item : list.items) {
        // Counts distinct covers, not songs: thumbs A, A, none, B add two entries and leave room
        // for 18 more. An entry is named after the album of the first song that has its cover.
        if (seen.size() >= kCoverChoices)
            break;
        const std::optional<QString> &thumb = item.track.thumb;
        if (!thumb || seen.contains(*thumb))
            continue;
        seen.insert(*thumb);
        const QString chosen = *thumb;
        out << act(item.track.album, list.artThumb == thumb ? kCheck : QStringLiteral("photo"), false,
                   [self, id, chosen] {
                       if (self.s_.stemPlaylists)
                           self.s_.stemPlaylists->setArt(id, chosen);
                   });
    }
    return out;
}

// Only a failure is told. The image data is taken by value because the picker passes it as a
// reference, which need not last until the await resumes.
QCoro::Task<> MediaMenu::photoArtTask(MediaMenu m, QString id, QByteArray data) {
    if (!m.s_.stemPlaylists)
        co_return;
    auto pending = m.s_.stemPlaylists->setPhotoArt(id, data);
    const bool ok = co_await std::move(pending);
    if (!ok)
        m.toast(QStringLiteral("Couldn't use that photo"), kWarning);
}

// The song and its mix travel as lists of one to fit enqueue(). Changes name the entry by list id
// and uid, so they do not depend on its position, which may have moved since the sheet was built.
QList<SheetAction> MediaMenu::stemItem(const StemPlaylistItem &item, const QString &listId) const {
    const MediaMenu self = *this;
    const QList<Track> one{item.track};
    const QList<Mix> mix{item.mix};
    const QString uid = item.uid;
    return {
        act(QStringLiteral("Play Next"), kNextIcon, false, [self, one, mix] { self.enqueue(true, one, mix); }),
        act(QStringLiteral("Add to Queue"), kEndIcon, false, [self, one, mix] { self.enqueue(false, one, mix); }),
        act(QStringLiteral("Change Mix\u2026"), kSliders, false,
            [self, one, listId, uid] {
                // Passing the one song lets chooseMix() offer its playing and saved mixes too.
                self.chooseMix(one, [self, listId, uid](const Mix &m) {
                    if (self.s_.stemPlaylists)
                        self.s_.stemPlaylists->setMix(listId, uid, m);
                });
            }),
        act(QStringLiteral("Remove from Stem Playlist"), QStringLiteral("minus.circle"), true,
            [self, listId, uid] {
                if (self.s_.stemPlaylists)
                    self.s_.stemPlaylists->remove(listId, uid);
            }),
    };
}
