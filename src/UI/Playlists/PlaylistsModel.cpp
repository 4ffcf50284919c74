/*
 * Lists the server playlists and runs the screen around them. Whatever may alter the load key asks
 * ListLoad for a recheck; a load goes through request(), which shuffles if need be, to install(),
 * which replaces the rows. The stem playlists are a model of their own, driven from here by a seed
 * that moves with their sort. add() opens the sheet of the kind on show, whose actions hold this
 * model weakly and a MediaMenu by value, so they can outlive the screen.
 */
#include "UI/Playlists/PlaylistsModel.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/PlayerPort.h"

#include <QRandomGenerator>
#include <algorithm>

namespace {
// Without a playlists call the caller still gets a task to await, so being signed out takes the
// same path as a failed load.
QCoro::Task<QList<Playlist>> playlistsOf(const LibraryCalls &calls, const QString &sort) {
    return calls.playlists ? calls.playlists(sort) : LibraryCalls::notSignedIn<QList<Playlist>>();
}
} // namespace

PlaylistsModel::PlaylistsModel(QObject *parent) : PlaylistsModel(PlaylistsDeps::fromApp(), parent) {}

PlaylistsModel::PlaylistsModel(PlaylistsDeps deps, QObject *parent)
    : QAbstractListModel(parent), calls_(std::move(deps.calls)), settings_(deps.settings), player_(deps.player),
      menu_(std::move(deps.menu)), sort_(new SortState(deps.settings, QStringLiteral("playlists"), this)),
      stemSort_(new SortState(deps.settings, QStringLiteral("stemPlaylists"), this)),
      stems_(new StemPlaylistListModel(deps.stemPlaylists, stemSort_, this)),
      filter_(new StemsFilter(deps.settings, deps.facts, this)),
      load_(new ListLoad(
          [this]() -> QString {
              // The load key joins three parts: library key L, sort token S and two edits give
              // L|S|2, and with neither a library call nor a window it is |S|0.
              return (calls_.libraryKey ? calls_.libraryKey() : QString()) + QLatin1Char('|') + sort_->token() +
                     QLatin1Char('|') + QString::number(ui_ ? ui_->playlistEdits() : 0);
          },
          [this] { request(); }, this)) {
    // Written straight to kind_: setKind would store the setting again and emit a signal.
    if (settings_ && settings_->value(kindKey).toString() == QLatin1String("Stem"))
        kind_ = Stem;
    stemToken_ = stemSort_->token();
    connect(sort_, &SortState::changed, load_, &ListLoad::recheck);
    // Every new stem order or flip moves the seed, so picking "Random" again shuffles again.
    connect(stemSort_, &SortState::changed, this, [this] {
        const QString token = stemSort_->token();
        // A change signal that leaves the token as it was must not shuffle the list anew.
        if (token == stemToken_)
            return;
        stemToken_ = token;
        // This also applies the new order: the stem model listens to its store but not to the
        // SortState, so without a new seed it would keep the old order.
        stems_->setSeed(stems_->seed() + 1);
    });
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            if (key == kindKey) {
                const int k = settings_->value(kindKey).toString() == QLatin1String("Stem") ? Stem : Plex;
                // setKind changes kind_ before it writes the setting, so its own write finds no
                // difference here and kindChanged is not emitted twice.
                if (k != kind_) {
                    kind_ = k;
                    emit kindChanged();
                }
            }
            // Done for every setting, not just the kind, as parts of the load key may rest on
            // settings; the kind itself is not in the key.
            load_->recheck();
        });
}

int PlaylistsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

QVariant PlaylistsModel::data(const QModelIndex &index, int role) const {
    // Also turns away indexes of other models and rows past the end, which at() below must not be
    // given.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Playlist &p = rows_.at(index.row());
    switch (role) {
    case TitleRole:
        return p.title;
    case CountTextRole:
        return MediaMenu::songCount(p.trackCount);
    case ThumbRole:
        return p.thumb.value_or(QString());
    case SmartRole:
        return p.smart;
    case RatingKeyRole:
        return p.ratingKey;
    case TrackCountRole:
        return int(p.trackCount);
    default:
        return {};
    }
}

QHash<int, QByteArray> PlaylistsModel::roleNames() const {
    return {{TitleRole, "title"}, {CountTextRole, "countText"}, {ThumbRole, "thumb"},
            {SmartRole, "smart"}, {RatingKeyRole, "ratingKey"}, {TrackCountRole, "trackCount"}};
}

void PlaylistsModel::setKind(int kind) {
    // Any number other than Stem counts as Plex, so kind_ holds only these two values.
    kind = kind == Stem ? Stem : Plex;
    if (kind == kind_)
        return;
    kind_ = kind;
    if (settings_)
        settings_->setValue(kindKey, kind_ == Stem ? QStringLiteral("Stem") : QStringLiteral("Plex"));
    emit kindChanged();
}

void PlaylistsModel::setUi(Ui *ui) {
    if (ui_ == ui)
        return;
    if (ui_)
        disconnect(ui_, nullptr, this, nullptr);
    ui_ = ui;
    if (ui_)
        connect(ui_, &Ui::playlistEditsChanged, load_, &ListLoad::recheck);
    emit uiChanged();
    // The window's edit count is part of the load key: going from no window to one with three
    // edits turns its last part from 0 to 3.
    load_->recheck();
}

QVariant PlaylistsModel::route(int row) const {
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(Route::playlistPage(rows_.at(row)));
}

void PlaylistsModel::request() {
    // Read once and captured, so the answer is treated by the order it was asked for even if the
    // sort changes meanwhile. The server is asked for title order, and the shuffle happens on
    // arrival.
    const bool random = sort_->isRandom();
    load_->run(playlistsOf(calls_, random ? QStringLiteral("titleSort") : sort_->param()),
               [this, random](QList<Playlist> lists) {
                   if (random) {
                       if (shuffle_)
                           shuffle_(lists);
                       else
                           std::shuffle(lists.begin(), lists.end(), *QRandomGenerator::global());
                   }
                   install(std::move(lists));
               });
}

void PlaylistsModel::install(QList<Playlist> lists) {
    // An equal list causes no model reset, so views keep their state when a reload brings nothing
    // new.
    if (lists == rows_)
        return;
    const bool counted = lists.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(lists);
    endResetModel();
    if (counted)
        emit countChanged();
}

// A retry and not a recheck, since a new playlist need not alter any part of the load key.
void PlaylistsModel::created() { load_->retry(); }

void PlaylistsModel::openStemId(const QString &id) {
    if (ui_)
        ui_->push(Route::stemPlaylistPage(id));
}

void PlaylistsModel::openStem(int row) {
    // listId gives an empty text for a row out of range, and then nothing opens.
    const QString id = stems_->listId(row);
    if (!id.isEmpty())
        openStemId(id);
}

QList<SheetAction> PlaylistsModel::newEntries() {
    QPointer<PlaylistsModel> self(this);
    const MediaMenu m = menu();
    QList<SheetAction> out;
    SheetAction empty;
    empty.title = QStringLiteral("Empty Playlist\u2026");
    empty.icon = QStringLiteral("plus");
    empty.run = [m, self] {
        m.newEmptyPlaylist([self] {
            if (self)
                self->created();
        });
    };
    out << empty;
    // The queue is copied when the sheet is built. With 12 songs queued the entry reads "New
    // Playlist from Queue (12)" and saves those 12, even if the queue grows before it is tapped.
    // An empty queue or no player adds no entry.
    QList<Track> queued;
    if (player_)
        for (const QueueItem &item : player_->queue())
            queued << item.track;
    if (!queued.isEmpty()) {
        SheetAction fromQueue;
        fromQueue.title = QStringLiteral("New Playlist from Queue (") + QString::number(queued.size()) + u')';
        fromQueue.run = [m, self, queued] {
            m.newPlaylist(queued, [self] {
                if (self)
                    self->created();
            });
        };
        out << fromQueue;
    }
    const std::optional<Track> current = player_ ? player_->currentTrack() : std::nullopt;
    if (current) {
        SheetAction withCurrent;
        withCurrent.title = QStringLiteral("New Playlist with \u201C") + current->title + QStringLiteral("\u201D");
        const Track t = *current;
        withCurrent.run = [m, self, t] {
            m.newPlaylist({t}, [self] {
                if (self)
                    self->created();
            });
        };
        out << withCurrent;
    }
    return out;
}

QList<SheetAction> PlaylistsModel::newStemEntries() {
    QPointer<PlaylistsModel> self(this);
    const MediaMenu m = menu();
    SheetAction empty;
    empty.title = QStringLiteral("Empty Stem Playlist\u2026");
    empty.icon = QStringLiteral("plus");
    empty.run = [m, self] {
        // Opens the new list's page and asks for no reload: the stem model refreshes itself when
        // its store reports changed lists.
        m.newStemPlaylist({}, [self](const StemPlaylist &l) {
            if (self)
                self->openStemId(l.id);
        });
    };
    SheetAction copy;
    copy.title = QStringLiteral("Copy from Plex Playlist\u2026");
    copy.icon = QStringLiteral("doc.on.doc");
    copy.run = [self] {
        if (self)
            self->copyFromPlex();
    };
    return {empty, copy};
}

void PlaylistsModel::add() {
    Overlays *overlays = ui_ ? ui_->overlays() : nullptr;
    if (!overlays)
        return;
    if (kind_ == Stem)
        overlays->actions(QStringLiteral("New Stem Playlist"), newStemEntries());
    else
        overlays->actions(QStringLiteral("New Playlist"), newEntries());
}

MediaMenu PlaylistsModel::menu() const {
    // Without a maker the menus offer only what needs no service.
    return menu_ ? menu_(ui_) : MediaMenu(ui_ ? ui_->overlays() : nullptr, ui_, {});
}

void PlaylistsModel::copyFromPlex() { copyTask(this, calls_, menu()); }

QCoro::Task<> PlaylistsModel::copyTask(QPointer<PlaylistsModel> self, LibraryCalls calls, MediaMenu m) {
    // Not tied to the screen: it finishes even when the listener leaves.
    QPointer<Ui> ui = self ? self->ui_ : nullptr;
    QList<Playlist> lists;
    bool failed = false;
    try {
        auto pending = playlistsOf(calls, QStringLiteral("titleSort"));
        lists = co_await std::move(pending);
    } catch (...) {
        failed = true;
    }
    // Looked up only after the wait, because the window may have gone meanwhile; then there is
    // nowhere to show a result.
    Overlays *overlays = ui ? ui->overlays() : nullptr;
    if (!overlays)
        co_return;
    // Tested before the empty list: a failed load leaves `lists` empty too and would otherwise be
    // reported as having no playlists to copy.
    if (failed) {
        overlays->hud(QStringLiteral("Couldn't load playlists"), QStringLiteral("exclamationmark.triangle"));
        co_return;
    }
    if (lists.isEmpty()) {
        overlays->hud(QStringLiteral("No Plex playlists to copy"), QStringLiteral("info.circle"));
        co_return;
    }
    QList<SheetAction> entries;
    for (const Playlist &p : std::as_const(lists)) {
        SheetAction a;
        a.title = p.title;
        // Each entry keeps its own copy of the playlist, as the action runs after this coroutine
        // and its list have ended.
        a.run = [m, p, ui] {
            m.copyToStems(p, [ui](const StemPlaylist &l) {
                if (ui)
                    ui->push(Route::stemPlaylistPage(l.id));
            });
        };
        entries << a;
    }
    overlays->actions(QStringLiteral("Copy from Plex"), entries);
}

Ui *PlaylistsModel::ui() const { return ui_; }
