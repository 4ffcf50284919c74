/*
 * Backs the sheet that adds songs to a server playlist or a stem playlist, or creates a new one
 * from them. setOverlays() takes over the request and starts load(), which fetches the server's
 * playlists; kind_ decides whether the rows come from those or from the stem store. Stem changes
 * are made at once, while server calls run as coroutines with busy_ set, which holds off a second
 * add or create. The coroutines work on copies and QPointers, because the model or the sheet may
 * be gone when the answer comes.
 */
#include "UI/Components/add-to-playlist/AddToPlaylistModel.h"
#include "Core/AppError.h"
#include "Core/Assign.h"
#include "Core/NotSignedIn.h"
#include "Core/Settings.h"
#include "Playback/StemPlaylists.h"
#include "Plex/PlexClient.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/PlayerPort.h"

namespace {

QString createdText(const QString &name) { return QStringLiteral("Created \u201C") + name + QStringLiteral("\u201D"); }

// Closes the sheet of `request` (unless another one replaced it), then toasts; the sheet may be gone.
void closeThenToast(Overlays *overlays, const QUuid &request, const QString &text) {
    if (!overlays)
        return;
    // An answer can arrive after the user has opened the sheet for other songs. Comparing ids
    // keeps that newer sheet open, and the toast still appears.
    if (overlays->addToPlaylist().id == request)
        overlays->dismissAddToPlaylist();
    overlays->hud(text, QStringLiteral("checkmark"));
}
} // namespace

AddToPlaylistModel::AddToPlaylistModel(QObject *parent)
    : AddToPlaylistModel(
          [] {
              Services s;
              if (App *app = App::instance()) {
                  s.player = app->player();
                  s.plex = app->plex();
                  s.stemPlaylists = app->stemPlaylists();
                  s.settings = app->settings();
              }
              return s;
          }(),
          parent) {}

AddToPlaylistModel::AddToPlaylistModel(Services services, QObject *parent)
    : QAbstractListModel(parent), s_(std::move(services)), chips_(this) {
    // Takes up the kind setKind() stored last. Set directly, as nothing can be listening to the
    // model's signals yet.
    if (s_.settings && s_.settings->value(kindKey).toString() == QLatin1String("Stem"))
        kind_ = Stem;
    // The "Now" chip depends on the current song and its live mix, the "Saved" chip on the stored
    // mixes, so each of these signals can change the chips.
    if (s_.player)
        for (auto sig : {&PlayerPort::currentChanged, &PlayerPort::mixStateChanged, &PlayerPort::songMixesChanged})
            connect(s_.player, sig, this, &AddToPlaylistModel::rebuildMixes);
    if (s_.stemPlaylists)
        connect(s_.stemPlaylists, &StemPlaylists::listsChanged, this, [this] {
            // While server playlists are shown, the stem store has no part in the rows; setKind()
            // resets them on the way back.
            if (kind_ == Stem)
                resetRows();
        });
    rebuildMixes();
}

void AddToPlaylistModel::setOverlays(Overlays *overlays) {
    if (overlays_ == overlays)
        return;
    overlays_ = overlays;
    req_ = overlays ? overlays->addToPlaylist() : OverlayAddToPlaylist{};
    // Drops the rows and the error of the previous request.
    plex_ = {};
    busy_.clear();
    chosen_ = {}; // a new request starts from the first chip
    rebuildMixes();
    resetRows();
    emit requestChanged();
    emit canCreateChanged();
    // Started last: without a client, load() runs to its end before returning, and its error must
    // land on the state cleared above instead of being wiped by it.
    if (req_.active())
        load(this, s_.plex, req_.skip);
}

QCoro::Task<> AddToPlaylistModel::load(QPointer<AddToPlaylistModel> self, QPointer<PlexClient> plex,
                                       std::optional<QString> skip) {
    QList<Playlist> kept;
    std::optional<QString> error;
    try {
        if (!plex)
            throw NotSignedIn();
        auto pending = plex->playlists(QStringLiteral("titleSort"));
        const QList<Playlist> all = co_await std::move(pending);
        // Smart playlists are filled by a rule and take no songs by hand. `skip` leaves out one
        // playlist by its rating key.
        for (const Playlist &p : all)
            if (!p.smart && (!skip || p.ratingKey != *skip))
                kept << p;
    } catch (const std::exception &e) {
        error = MediaMenu::errorText(e);
    }
    // The model may have been destroyed during the wait, so nothing of it is touched before this
    // test.
    if (!self)
        co_return;
    self->plex_.loading = false;
    if (error) {
        // An error is kept only when there are no rows to show.
        if (self->plex_.list.isEmpty())
            self->plex_.error = error;
    } else {
        self->plex_.error.reset();
        self->plex_.list = kept;
    }
    // Stem rows do not come from plex_, so in that case the views need only the state signal and
    // no reset.
    if (self->kind_ == Plex)
        self->resetRows();
    else
        emit self->rowsStateChanged();
}

QStringList AddToPlaylistModel::plexKeys() const { return MediaMenu::serverKeys(req_.tracks); }

// ---- header

QString AddToPlaylistModel::headerTitle() const {
    // Never the singular: one song shows its own title.
    if (req_.tracks.size() == 1)
        return req_.tracks.front().title;
    return QString::number(req_.tracks.size()) + QStringLiteral(" songs");
}

QString AddToPlaylistModel::headerSubtitle() const {
    return req_.tracks.size() == 1 ? req_.tracks.front().artist : req_.title;
}

QString AddToPlaylistModel::headerThumb() const {
    return req_.tracks.isEmpty() ? QString() : req_.tracks.front().thumb.value_or(QString());
}

// ---- kind and name

void AddToPlaylistModel::setKind(int kind) {
    // Anything that is not Stem counts as Plex, so kind_ holds no third value whatever number is
    // passed in.
    kind = kind == Stem ? Stem : Plex;
    if (kind == kind_)
        return;
    kind_ = kind;
    if (s_.settings)
        s_.settings->setValue(kindKey, kind_ == Stem ? QStringLiteral("Stem") : QStringLiteral("Plex"));
    // A half-typed name does not carry over to the other kind.
    setNaming(false);
    setName(QString());
    resetRows();
    emit kindChanged();
    // Sent even if the name was already empty, because canCreate() also depends on the kind.
    emit canCreateChanged();
}

void AddToPlaylistModel::setNaming(bool on) { assign(this, naming_, on, &AddToPlaylistModel::namingChanged); }

void AddToPlaylistModel::setName(const QString &name) {
    if (assign(this, name_, name, &AddToPlaylistModel::nameChanged))
        emit canCreateChanged();
}

void AddToPlaylistModel::setBusy(const QString &busy) {
    if (busy_ == busy)
        return;
    const QString old = std::exchange(busy_, busy);
    // Only the row that stops being busy and the one that becomes busy are refreshed, and only in
    // that role. Stem rows never show as busy.
    if (kind_ == Plex)
        for (int r = 0; r < rowCount(); ++r)
            if (plex_.list[r].ratingKey == old || plex_.list[r].ratingKey == busy)
                emit dataChanged(index(r), index(r), {BusyRole});
    emit busyChanged();
    emit canCreateChanged();
}

bool AddToPlaylistModel::canCreate() const {
    // A server playlist needs at least one song a server knows.
    return Overlays::promptAcceptable(name_) && busy_.isEmpty() && (kind_ == Stem || !plexKeys().isEmpty());
}

// ---- mixes

void AddToPlaylistModel::rebuildMixes() {
    QList<MixOption> options;
    // With several songs there is no single live or saved mix to offer, so only the built-in chips
    // remain.
    if (req_.tracks.size() == 1 && s_.player && s_.settings) {
        const QString key = req_.tracks.front().ratingKey;
        if (s_.player->currentKey() == key) {
            const Mix live = s_.player->mix();
            options << MixOption{QStringLiteral("Now: ") + StemPlaylists::label(live, *s_.settings), live};
        }
        if (const std::optional<Mix> saved = s_.player->savedMix(key))
            options << MixOption{QStringLiteral("Saved: ") + StemPlaylists::label(*saved, *s_.settings), *saved};
    }
    if (s_.settings)
        options << MixOption::builtIns(*s_.settings);
    // Both comparisons must be made before options_ is replaced. If the chips are Now, Saved and a
    // built-in with Saved chosen, the index is 1; when the song stops playing, Now disappears,
    // Saved stays chosen and its index becomes 0.
    const int before = mixIndex();
    const bool same = options == options_;
    options_ = options;
    // The choice stays by label and mix; when its chip is gone, the first chip is chosen.
    if (!options_.contains(chosen_))
        chosen_ = options_.isEmpty() ? MixOption{} : options_.front();
    if (!same) {
        QList<SheetAction> chips;
        for (int i = 0; i < options_.size(); ++i) {
            SheetAction a;
            a.title = options_[i].label;
            // The captured index fits because the chips are rebuilt whenever options_ changes.
            a.run = [this, i] { chooseMix(i); };
            chips << a;
        }
        chips_.setItems(chips);
    }
    if (mixIndex() != before || !same)
        emit mixIndexChanged();
}

int AddToPlaylistModel::mixIndex() const {
    const qsizetype i = options_.indexOf(chosen_);
    // Falls back to 0 when the choice is not among the options, as when there are none.
    return i < 0 ? 0 : int(i);
}

void AddToPlaylistModel::chooseMix(int index) {
    if (index < 0 || index >= options_.size() || options_[index] == chosen_)
        return;
    chosen_ = options_[index];
    emit mixIndexChanged();
}

// ---- rows

int AddToPlaylistModel::rowCount(const QModelIndex &parent) const {
    // A flat list: Qt asks for the children of a row too, and there are none.
    if (parent.isValid())
        return 0;
    if (kind_ == Stem)
        return s_.stemPlaylists ? int(s_.stemPlaylists->lists().size()) : 0;
    // No rows while loading, after an error or when no song has a server key; loading() and
    // message() tell the view what to show instead.
    if (plexKeys().isEmpty() || plex_.loading || plex_.error)
        return 0;
    return int(plex_.list.size());
}

QVariant AddToPlaylistModel::data(const QModelIndex &index, int role) const {
    // Bounds the row by rowCount(), which is 0 without a stem store, so the pointer and both at()
    // calls below hold.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const int r = index.row();
    if (kind_ == Stem) {
        const StemPlaylist &l = s_.stemPlaylists->lists().at(r);
        switch (role) {
        case TitleRole:
            return l.title;
        case SubtitleRole:
            return MediaMenu::songCount(l.items.size());
        case ThumbRole:
            return l.thumb(s_.stemPlaylists->artDirectory()).value_or(QString());
        case PlaceholderRole:
            return QStringLiteral("slider.horizontal.3");
        case BusyRole:
            return false;
        case KeyRole:
            return l.id;
        default:
            return {};
        }
    }
    const Playlist &p = plex_.list.at(r);
    switch (role) {
    case TitleRole:
        return p.title;
    case SubtitleRole:
        return MediaMenu::songCount(p.trackCount);
    case ThumbRole:
        return p.thumb.value_or(QString());
    case PlaceholderRole:
        return QStringLiteral("music.note.list");
    case BusyRole:
        // The first test keeps a playlist with an empty key from showing as busy while nothing is
        // running.
        return !busy_.isEmpty() && busy_ == p.ratingKey;
    case KeyRole:
        return p.ratingKey;
    default:
        return {};
    }
}

QHash<int, QByteArray> AddToPlaylistModel::roleNames() const {
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"},
            {ThumbRole, "thumb"}, {PlaceholderRole, "placeholder"},
            {BusyRole, "busy"},   {KeyRole, "key"}};
}

void AddToPlaylistModel::resetRows() {
    // Nothing stands between the two calls because the model keeps no row copies: views simply ask
    // again, reading from plex_ or the stem store.
    beginResetModel();
    endResetModel();
    emit rowsStateChanged();
}

bool AddToPlaylistModel::loading() const { return kind_ == Plex && !plexKeys().isEmpty() && plex_.loading; }

QString AddToPlaylistModel::message() const {
    if (kind_ != Plex)
        return {};
    // Comes before the load error: without a usable song, a working list would not help either.
    if (plexKeys().isEmpty())
        return notInPlex();
    if (!plex_.loading && plex_.error)
        return QStringLiteral("Couldn't load playlists: ") + *plex_.error;
    return {};
}

// ---- adding and creating

void AddToPlaylistModel::finish(const QString &toast) { closeThenToast(overlays_, req_.id, toast); }

void AddToPlaylistModel::choose(int row) {
    if (!busy_.isEmpty() || row < 0 || row >= rowCount())
        return;
    if (kind_ == Stem) {
        // A copy, as the title is still needed after add() has worked on the store's lists.
        const StemPlaylist l = s_.stemPlaylists->lists().at(row);
        s_.stemPlaylists->add(l.id, req_.tracks, chosen_.mix);
        finish(QStringLiteral("Added to ") + l.title);
        return;
    }
    const Playlist p = plex_.list.at(row);
    // Set before the call: without a client addPlex() fails at once and clears busy_, and setting
    // it afterwards would leave the sheet blocked.
    setBusy(p.ratingKey);
    addPlex(this, overlays_, req_.id, s_.plex, p, plexKeys());
}

QCoro::Task<> AddToPlaylistModel::addPlex(QPointer<AddToPlaylistModel> self, QPointer<Overlays> overlays, QUuid request,
                                          QPointer<PlexClient> plex, Playlist playlist, QStringList keys) {
    std::optional<QString> error;
    try {
        if (!plex)
            throw NotSignedIn();
        auto pending = plex->addToPlaylist(playlist.ratingKey, keys);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        error = MediaMenu::errorText(e);
    }
    // The sheet may be gone: the toast is still owed.
    if (error) {
        // Only a failure frees the sheet for another try; after a success it is closed.
        if (self)
            self->setBusy(QString());
        if (overlays)
            overlays->hud(QStringLiteral("Couldn't add: ") + *error, kWarning);
        co_return;
    }
    closeThenToast(overlays, request, QStringLiteral("Added to ") + playlist.title);
}

void AddToPlaylistModel::create() {
    // Trimmed and tested again here, so a name of blanks creates nothing even if the caller did
    // not ask canCreate().
    const QString name = name_.trimmed();
    if (name.isEmpty() || !busy_.isEmpty())
        return;
    if (kind_ == Stem) {
        if (!s_.stemPlaylists)
            return;
        s_.stemPlaylists->create(name, req_.tracks, chosen_.mix);
        finish(createdText(name));
        return;
    }
    const QStringList keys = plexKeys();
    if (keys.isEmpty())
        return; // nothing a server playlist could hold; the row says so
    // A marker in place of a rating key: while it is set, choose() and create() return early and
    // canCreate() is false.
    setBusy(QStringLiteral("new"));
    createPlex(this, overlays_, req_.id, s_.plex, name, keys);
}

QCoro::Task<> AddToPlaylistModel::createPlex(QPointer<AddToPlaylistModel> self, QPointer<Overlays> overlays,
                                             QUuid request, QPointer<PlexClient> plex, QString name, QStringList keys) {
    std::optional<QString> error;
    try {
        if (!plex)
            throw NotSignedIn();
        auto pending = plex->createPlaylist(name, keys);
        co_await std::move(pending);
    } catch (const std::exception &e) {
        error = MediaMenu::errorText(e);
    }
    if (error) {
        if (self)
            self->setBusy(QString());
        if (overlays)
            overlays->hud(QStringLiteral("Couldn't create: ") + *error, kWarning);
        co_return;
    }
    // Needs no model, so the toast appears even if the sheet was closed during the wait. The new
    // playlist is not added to plex_.list; the next load() fetches it.
    closeThenToast(overlays, request, createdText(name));
}
