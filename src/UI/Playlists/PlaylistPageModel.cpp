/*
 * Shows one playlist's songs and carries an edit of them from a working copy to the server.
 * ListLoad calls request() for the current ratingKey, and the songs that arrive become this
 * model's rows. beginEdit() copies the rows into edit_ and the list into base_; commit() turns the
 * two into calls through planEdit, and finishSave() leaves editing and reloads. playlist_ stays as
 * handed in, while title_ and thumb_ follow changes made on the page.
 */
#include "UI/Playlists/PlaylistPageModel.h"
#include "Core/AppError.h"
#include "Core/Assign.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"

namespace {
QCoro::Task<QList<Track>> songsOf(const LibraryCalls &calls, const QString &key) {
    return calls.playlistTracks ? calls.playlistTracks(key) : LibraryCalls::notSignedIn<QList<Track>>();
}
} // namespace

QString PlaylistPageModel::summaryOf(const QList<Track> &tracks) {
    if (tracks.isEmpty())
        return {};
    // Summed in 64 bits: a signed 32-bit count of milliseconds ends just short of 25 days.
    qint64 ms = 0;
    for (const Track &t : tracks)
        ms += t.durationMs;
    return MediaMenu::songCount(tracks.size()) + QStringLiteral(" \u00B7 ") + Formats::formatMinutes(ms);
}

PlaylistPageModel::PlaylistPageModel(QObject *parent) : PlaylistPageModel(PlaylistsDeps::fromApp(), parent) {}

PlaylistPageModel::PlaylistPageModel(PlaylistsDeps deps, QObject *parent)
    : TrackListModel(deps.player, deps.facts, parent), calls_(std::move(deps.calls)),
      load_(new ListLoad([this] { return playlist_.ratingKey; }, [this] { request(); }, this)),
      edit_(new PlaylistEditList(this)) {
    setShowArt(true);
    // ready() rests on both the load state and the song count, so either signal must lead to
    // refreshReady.
    connect(load_, &ListLoad::stateChanged, this, &PlaylistPageModel::refreshReady);
    connect(this, &TrackListModel::countChanged, this, &PlaylistPageModel::refreshReady);
}

QVariant PlaylistPageModel::route() const { return QVariant::fromValue(Route::playlistPage(playlist_)); }

void PlaylistPageModel::setRoute(const QVariant &route) {
    if (!route.canConvert<Route>())
        return;
    const Route r = route.value<Route>();
    if (r.playlist())
        setPlaylist(*r.playlist());
}

void PlaylistPageModel::setPlaylist(const Playlist &playlist) {
    // Compared with the playlist as handed in, not with the title on show, so handing in the same
    // one again after a rename keeps the new title.
    if (playlist == playlist_)
        return;
    playlist_ = playlist;
    title_ = playlist.title;
    thumb_ = playlist.thumb;
    emit shownChanged();
    load_->recheck();
}

void PlaylistPageModel::setUi(Ui *ui) {
    if (ui_ == ui)
        return;
    if (ui_)
        disconnect(ui_, nullptr, this, nullptr);
    ui_ = ui;
    // showBarTitle is announced by editingChanged, so a change between one pane and two has to
    // emit it too.
    if (ui_)
        connect(ui_, &Ui::splitChanged, this, &PlaylistPageModel::editingChanged);
    emit uiChanged();
    emit editingChanged();
}

bool PlaylistPageModel::showBarTitle() const { return editing_ && !(ui_ && ui_->split()); }

Playlist PlaylistPageModel::shown() const {
    Playlist p = playlist_;
    p.title = title_;
    p.thumb = thumb_;
    p.trackCount = load_->state() == ListLoad::Ok ? count() : 0;
    return p;
}

void PlaylistPageModel::changed(const Playlist &playlist) {
    title_ = playlist.title;
    thumb_ = playlist.thumb;
    emit shownChanged();
}

void PlaylistPageModel::request() {
    load_->run(songsOf(calls_, playlist_.ratingKey), [this](QList<Track> tracks) {
        if (tracks != this->tracks())
            setTracks(std::move(tracks));
    });
}

void PlaylistPageModel::playFrom(int start, bool shuffle) {
    if (!ready() || start < 0 || start >= count() || !calls_.playTracks)
        return;
    calls_.playTracks(tracks(), start, shuffle);
}

void PlaylistPageModel::refreshReady() {
    const bool now = ready();
    assign(this, ready_, now, &PlaylistPageModel::readyChanged);
}

QList<SheetAction> PlaylistPageModel::removeAction(int row) {
    if (playlist_.smart || row < 0 || row >= count())
        return {};
    SheetAction a;
    a.title = QStringLiteral("Remove from Playlist");
    a.icon = QStringLiteral("minus.circle");
    a.destructive = true;
    QPointer<PlaylistPageModel> self(this);
    // Song, calls and key are copied now, so the removal can go on without the page and still
    // means this entry if the rows have moved by then.
    const Track t = track(row);
    const LibraryCalls calls = calls_;
    const QString key = playlist_.ratingKey;
    a.run = [self, calls, key, t] { removeTask(self, calls, key, t); };
    return {a};
}

// Static, with its arguments by value, so they live in the coroutine while it waits; `self` turns
// null if the page goes. An entry without an item id, or a key that leads to no source, sends
// nothing and only reloads.
QCoro::Task<> PlaylistPageModel::removeTask(QPointer<PlaylistPageModel> self, LibraryCalls calls, QString key,
                                            Track track) {
    // Success or not, the reloaded list tells whether the song is gone.
    if (track.playlistItemId && calls.route) {
        if (auto routed = calls.route(key); routed && routed->first) {
            try {
                auto pending = routed->first->removeFromPlaylist(routed->second, *track.playlistItemId);
                co_await std::move(pending);
            } catch (...) {
            }
        }
    }
    if (self)
        self->load_->retry();
}

QList<SheetAction> PlaylistPageModel::editAction() {
    if (playlist_.smart || !ready())
        return {};
    return {PlaylistEditList::editSongs(this)};
}

void PlaylistPageModel::beginEdit() {
    if (playlist_.smart || !ready() || saving_)
        return;
    QList<PlaylistEditList::Row> rows;
    rows.reserve(count());
    for (int r = 0; r < count(); ++r) {
        const Track &t = track(r);
        // The row number is kept as the source place: an index into base_, which is taken from the
        // same tracks below.
        rows << PlaylistEditList::Row{t.title, t.artist, t.thumb.value_or(QString()), r};
    }
    edit_->setRows(std::move(rows));
    base_ = tracks();
    editing_ = true;
    emit editingChanged();
}

void PlaylistPageModel::commit() {
    if (!editing_ || saving_)
        return;
    // The values as they were when "Done" was tapped.
    const QList<Track> list = base_;
    // Turns source places back into songs. With A, B, C, D loaded, B deleted and D moved to the
    // front, order() is 3, 0, 2 and removed() is 1, so items becomes D, A, C and removed becomes
    // B.
    QList<Track> items, removed;
    for (const int i : edit_->order())
        items << list.value(i);
    for (const int i : edit_->removed())
        removed << list.value(i);
    const QList<PlaylistEditCall> calls = planEdit(list, items, removed);
    // Set before saveTask starts: a QCoro task runs at once up to its first wait, so finishSave
    // could otherwise clear the flag before it is set.
    saving_ = true;
    emit editingChanged();
    const LibraryCalls lib = calls_;
    const QString key = playlist_.ratingKey;
    PlaylistRoute route = [lib, key]() -> std::optional<std::pair<std::shared_ptr<MediaSource>, QString>> {
        if (!lib.route)
            return std::nullopt;
        return lib.route(key);
    };
    saveTask(this, std::move(route), calls);
}

QCoro::Task<> PlaylistPageModel::saveTask(QPointer<PlaylistPageModel> self, PlaylistRoute route,
                                          QList<PlaylistEditCall> calls) {
    // Runs to its end even when the page goes.
    QPointer<Ui> ui = self ? self->ui_ : nullptr;
    QString failure;
    try {
        auto pending = sendEdit(std::move(route), std::move(calls));
        co_await std::move(pending);
    } catch (const AppError &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = MediaMenu::errorText(e);
    }
    // `ui` was taken before the wait, so a failure is shown even when the page has gone.
    if (!failure.isEmpty() && ui && ui->overlays())
        ui->overlays()->hud(QStringLiteral("Couldn't save: ") + failure, QStringLiteral("exclamationmark.triangle"));
    if (self)
        self->finishSave(failure);
}

// Runs after a failure as well: the working copy is given up either way, and the reload brings
// back the server's list.
void PlaylistPageModel::finishSave(const QString &) {
    saving_ = false;
    editing_ = false;
    emit editingChanged();
    load_->retry();
}

Ui *PlaylistPageModel::ui() const { return ui_; }
