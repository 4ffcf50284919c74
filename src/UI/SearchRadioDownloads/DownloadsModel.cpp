/*
 * Lays the downloads out as rows: section headings, rows of one or two cards, then single songs.
 * rebuild() reads groups and records from the port and resets everything; schedule() gathers
 * record, group and sort changes into one rebuild, while progress refreshes badges_ and usage the
 * summary. Rows hold indexes, not data: a card row points into cards_ and the parallel badges_, a
 * song row into looseTracks_ and the inner model loose_. Actions look their card up by id when
 * they run, because a rebuild may have moved or dropped it.
 */
#include "UI/SearchRadioDownloads/DownloadsModel.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/overlays/SheetActionModel.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Components/services/DownloadsPort.h"
#include "UI/SearchRadioDownloads/SongRoles.h"

#include <algorithm>

namespace {
// Indexed by what sectionOf() returns; the order here is the order on the screen, and the loop in
// rebuild() counts to the same three.
const char *const kSections[] = {"Playlists", "Albums", "Artists"};

// Both playlist kinds share a section. The switch has no default, so a compiler can warn about a
// kind that is not handled; the return behind it covers values outside the enumerators.
int sectionOf(DownloadGroup::Kind kind) {
    switch (kind) {
    case DownloadGroup::Kind::playlist:
    case DownloadGroup::Kind::stemPlaylist:
        return 0;
    case DownloadGroup::Kind::album:
        return 1;
    case DownloadGroup::Kind::artist:
        return 2;
    }
    return 1;
}

QString songs(int n) { return QString::number(n) + (n == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")); }
} // namespace

// Failures win over the progress count: 3 done and 2 failed of 10 adds "2 failed", while 3 done
// and none failed adds "3 of 10".
QString DownloadsModel::secondLine(const QString &subtitle, int done, int failed, int count) {
    const QString dot = QStringLiteral(" \u00B7 ");
    if (failed >= 1)
        return subtitle + dot + QString::number(failed) + QStringLiteral(" failed");
    // Once complete, artists and playlists gain their song count, "Stem Playlist" included through
    // the endsWith test; any other subtitle stands alone. A group without known songs has 0 of 0
    // done and lands here too.
    if (done == count) {
        if (subtitle == QLatin1String("Artist") || subtitle.endsWith(QLatin1String("Playlist")))
            return subtitle + dot + songs(count);
        return subtitle;
    }
    return subtitle + dot + QString::number(done) + QStringLiteral(" of ") + QString::number(count);
}

// Nothing to show for an empty or finished card, a fixed mark as soon as one song failed,
// otherwise the share done from 0 to 1.
double DownloadsModel::badge(const Card &card, const QHash<QString, float> &progress) {
    const int n = int(card.keys.size());
    if (n == 0 || card.done == n)
        return noBadge;
    if (card.failed >= 1)
        return failedBadge;
    // Finished songs count 1 each, pending ones their fraction, or 0 without one. Four songs with
    // two done, one at 0.5 and one not begun give 2.5 / 4 = 0.625.
    double sum = card.done;
    for (const QString &k : card.pending)
        sum += double(progress.value(k, 0.0f));
    return std::clamp(sum / n, 0.0, 1.0);
}

// Decimal gigabytes with one digit after the point: 2340000000 bytes read "2.3".
QString DownloadsModel::storageText(qint64 pinnedBytes) { return QString::asprintf("%.1f", double(pinnedBytes) / 1e9); }

// For example "12 songs · 2.3 GB · by name".
QString DownloadsModel::summaryText(int records, qint64 pinnedBytes, bool name) {
    return songs(records) + QStringLiteral(" \u00B7 ") + storageText(pinnedBytes) + QStringLiteral(" GB \u00B7 by ") +
           (name ? QStringLiteral("name") : QStringLiteral("download order"));
}

DownloadsModel::DownloadsModel(QObject *parent) : DownloadsModel(SearchRadioDownloadsDeps::fromApp(), parent) {}

DownloadsModel::DownloadsModel(SearchRadioDownloadsDeps deps, QObject *parent)
    : QAbstractListModel(parent), port_(deps.downloads), settings_(deps.settings), calls_(std::move(deps.calls)),
      loose_(new TrackListModel(deps.player, deps.facts, this)) {
    DownloadsPort *port = deps.downloads;
    Settings *settings = deps.settings;
    loose_->setShowArt(true);
    coalesce_.setSingleShot(true);
    coalesce_.setInterval(rebuildEveryMs);
    connect(&coalesce_, &QTimer::timeout, this, &DownloadsModel::rebuild);
    if (port) {
        connect(port, &DownloadsPort::recordsChanged, this, &DownloadsModel::schedule);
        connect(port, &DownloadsPort::groupsChanged, this, &DownloadsModel::schedule);
        connect(port, &DownloadsPort::progressChanged, this, &DownloadsModel::onProgress);
        connect(port, &DownloadsPort::usageChanged, this, &DownloadsModel::refreshSummary);
    }
    if (settings)
        connect(settings, &Settings::changed, this, [this](const QString &key) {
            if (key == QLatin1String("downloadSort"))
                schedule();
        });
    // The row is asked for through a function because each rebuild can move the first song row, or
    // leave none, which is -1.
    SongRoles::follow(loose_, this, TitleRole, [this] { return firstTrackRow_; });
    rebuild();
}

DownloadsModel::~DownloadsModel() = default;

void DownloadsModel::setUi(Ui *ui) { assign(this, ui_, ui, &DownloadsModel::uiChanged); }

int DownloadsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> DownloadsModel::roleNames() const {
    return {{KindRole, "kind"},          {ItemRole, "item"},         {TitleRole, "title"},
            {CardsRole, "cards"},        {BadgesRole, "badges"},     {SubtitleRole, "subtitle"},
            {ThumbRole, "thumb"},        {CurrentRole, "current"},   {PlayingRole, "playing"},
            {StemTagRole, "stemTag"},    {ProgressRole, "progress"}, {DownloadedRole, "downloaded"},
            {RatingKeyRole, "ratingKey"}};
}

// For card rows: item is the first card's index and span the number of cards, so a row with item 4
// and span 2 gives badges 4 and 5.
QVariantList DownloadsModel::badgesOf(const Row &row) const {
    QVariantList out;
    for (int i = row.item; i < row.item + row.span; ++i)
        out << badges_.at(i);
    return out;
}

QVariant DownloadsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = rows_.at(index.row());
    // Kind and item are answered for every row; what the other roles mean depends on the row's
    // kind.
    if (role == KindRole)
        return int(row.kind);
    if (role == ItemRole)
        return row.item;
    switch (row.kind) {
    case SectionKind:
        return role == TitleRole ? QVariant(row.title) : QVariant();
    case CardPairKind:
        // Badges have a role apart from the cards, so a progress tick can renew them without the
        // card maps being built again.
        if (role == BadgesRole)
            return badgesOf(row);
        if (role == CardsRole) {
            QVariantList out;
            for (int i = row.item; i < row.item + row.span; ++i) {
                const Card &c = cards_.at(i);
                out << QVariantMap{
                    {QStringLiteral("id"), c.group.id()},
                    {QStringLiteral("title"), c.group.title},
                    {QStringLiteral("line"), secondLine(c.group.subtitle, c.done, c.failed, int(c.keys.size()))},
                    {QStringLiteral("thumb"), c.group.thumb.value_or(QString())}};
            }
            return out;
        }
        return {};
    case TrackKind: {
        // inner() turns this model's role into the one the song model knows; below 0 it is no song
        // role, and the row answers with an empty value.
        const int r = SongRoles::inner(role, TitleRole);
        return r >= 0 ? loose_->data(loose_->index(row.item), r) : QVariant();
    }
    }
    return {};
}

// The first change starts the wait and later ones join it without extending it, so a burst of
// record and group signals ends in one rebuild.
void DownloadsModel::schedule() {
    if (!coalesce_.isActive())
        coalesce_.start();
}

// Stops the timer before rebuilding, so the same change is not handled twice; with no rebuild due
// it does nothing.
void DownloadsModel::flush() {
    if (coalesce_.isActive()) {
        coalesce_.stop();
        rebuild();
    }
}

void DownloadsModel::rebuild() {
    ++rebuilds_;
    // Both answers are kept from before the reset, to tell at the end whether shapeChanged is due.
    const bool wasEmpty = empty();
    const bool hadCompleted = hasCompleted();
    // The new content is gathered in locals; the members behind the rows change only between
    // beginResetModel() and endResetModel(), as Qt asks of a model.
    QList<Card> cards;
    QList<Track> completed;
    QList<Track> loose;
    if (port_) {
        const DownloadsPort::Records &records = port_->records();
        cards.reserve(port_->groups().size());
        for (const DownloadGroup &g : port_->groups()) {
            Card c{g, {}, 0, 0, {}};
            for (const QString &k : g.trackKeys) {
                const auto it = records.constFind(k);
                // A key without a record is left out of the card, so its counts and badge speak of
                // known songs alone: ten keys with eight records read "of 8". g.trackKeys still
                // holds all ten.
                if (it == records.cend())
                    continue;
                c.keys << k;
                c.done += it->done ? 1 : 0;
                c.failed += it->error ? 1 : 0;
                // Neither done nor failed: the songs whose fractions badge() adds up.
                if (!it->done && !it->error)
                    c.pending << k;
            }
            cards << c;
        }
        // Without settings the sort counts as 0, the value showSort() stores for "Download Order".
        const bool name = byName(settings_ ? settings_->downloadSort() : 0);
        if (name) {
            // Compared in lower case, so "abba" and "ABBA" tie; ties keep the order in which the
            // port's groups came.
            std::stable_sort(cards.begin(), cards.end(), [](const Card &a, const Card &b) {
                return a.group.title.toLower() < b.group.title.toLower();
            });
        } else {
            std::stable_sort(cards.begin(), cards.end(),
                             [](const Card &a, const Card &b) { return a.group.added > b.group.added; });
        }
        // The map has no order: completed songs by the time they were asked for, then key.
        QList<const DownloadRecord *> done;
        for (const DownloadRecord &r : records)
            if (r.done)
                done << &r;
        std::sort(done.begin(), done.end(), [](const DownloadRecord *a, const DownloadRecord *b) {
            // The key settles equal times, so the result doesn't depend on the map's order, and a
            // plain sort is enough.
            return a->added != b->added ? a->added < b->added : a->track.ratingKey < b->track.ratingKey;
        });
        for (const DownloadRecord *r : done)
            completed << r->track;
        for (const DownloadRecord &r : port_->looseRecords())
            loose << r.track;
    }

    beginResetModel();
    cards_.clear();
    cardAt_.clear();
    badges_.clear();
    rows_.clear();
    pairRows_.clear();
    // Stays -1 when there are no loose songs, and while the inner model is refilled below.
    firstTrackRow_ = -1;
    // Sections in table order, each card list in sorted order, two cards to a row.
    for (int s = 0; s < 3; ++s) {
        QList<Card> in;
        for (const Card &c : std::as_const(cards))
            if (sectionOf(c.group.kind) == s)
                in << c;
        // An empty section gets no heading; skipping it leaves no gap, as rows are appended one
        // after another.
        if (in.isEmpty())
            continue;
        rows_.append({SectionKind, 0, QString::fromLatin1(kSections[s])});
        for (int i = 0; i < in.size(); ++i) {
            if (i % 2 == 0) {
                // Each even i opens a row. Its item is the present size of cards_, the index the
                // card appended below will get, so this has to come before that append. Five cards
                // make three rows with spans 2, 2 and 1.
                pairRows_ << int(rows_.size());
                rows_.append({CardPairKind, int(cards_.size()), {}, i + 1 < in.size() ? 2 : 1});
            }
            // Also read before the append, so the id leads to the card's own index in cards_,
            // across all sections.
            cardAt_.insert(in.at(i).group.id(), int(cards_.size()));
            cards_ << in.at(i);
        }
    }
    // One badge per card at the same index. Row spans address both lists, and onProgress()
    // compares against these values, so the two must keep the same length and order.
    for (const Card &c : std::as_const(cards_))
        badges_ << (port_ ? badge(c, port_->progress()) : noBadge);
    looseTracks_ = loose;
    // The inner model is filled before the song rows are added, so each index they carry exists in
    // it once the reset ends.
    loose_->setTracks(loose);
    if (!loose.isEmpty()) {
        rows_.append({SectionKind, 0, QStringLiteral("Other Songs")});
        // The row after the heading; song i sits at firstTrackRow_ + i.
        firstTrackRow_ = int(rows_.size());
        for (int i = 0; i < loose.size(); ++i)
            rows_.append({TrackKind, i, {}});
    }
    // What play() hands out later: it reflects this rebuild, not the records at the time of the
    // press.
    completed_ = completed;
    endResetModel();
    if (wasEmpty != empty() || hadCompleted != hasCompleted())
        emit shapeChanged();
    // The record count and the sort's name are part of the summary, so each rebuild renews it.
    refreshSummary();
}

// Also run on its own when the storage used changes, which needs no new rows. Without a port the
// text counts 0 songs and 0 bytes.
void DownloadsModel::refreshSummary() {
    const QString s = summaryText(port_ ? int(port_->records().size()) : 0, port_ ? port_->pinnedBytes() : 0,
                                  byName(settings_ ? settings_->downloadSort() : 0));
    assign(this, summary_, s, &DownloadsModel::summaryChanged);
}

// Works with the done and failed counts of the last rebuild and takes just the fractions fresh; a
// song that finishes or fails moves its counts through schedule().
void DownloadsModel::onProgress() {
    if (!port_)
        return;
    const DownloadsPort::Progress &progress = port_->progress();
    for (int p = 0; p < pairRows_.size(); ++p) {
        const Row &row = rows_.at(pairRows_.at(p));
        // Gathered over the row, so two cards that moved together cost one dataChanged; a row
        // whose badges came out equal sends none.
        bool moved = false;
        for (int i = row.item; i < row.item + row.span; ++i) {
            const double b = badge(cards_.at(i), progress);
            if (b != badges_.at(i)) {
                badges_[i] = b;
                moved = true;
            }
        }
        if (moved)
            emit dataChanged(index(pairRows_.at(p)), index(pairRows_.at(p)), {BadgesRole});
    }
}

// The pointer leads into cards_ and is good until the next rebuild, so callers use it at once and
// keep the id instead. An unknown id gives null.
const DownloadsModel::Card *DownloadsModel::card(const QString &id) const {
    const auto it = cardAt_.constFind(id);
    return it == cardAt_.cend() ? nullptr : &cards_.at(*it);
}

void DownloadsModel::start() {
    // Runs to its end; a second showing while it runs starts no other.
    if (!port_ || refreshing_)
        return;
    // Set before the call, so a callback that runs at once still clears it last; the QPointer
    // covers a model destroyed before the refresh ends.
    refreshing_ = true;
    QPointer<DownloadsModel> self(this);
    port_->refreshQuietly([self] {
        if (self)
            self->refreshing_ = false;
    });
}

// Starts with the first completed song in the order rebuild() gave them; without completed songs
// or a play call it does nothing.
void DownloadsModel::play(bool shuffle) {
    if (completed_.isEmpty() || !calls_.playTracks)
        return;
    calls_.playTracks(completed_, 0, shuffle);
}

// Takes a row of the whole model, headings and cards included; the row's item turns it into the
// place in looseTracks_. With the heading in row 5, row 7 starts at song 1.
void DownloadsModel::playLoose(int row) {
    if (row < 0 || row >= rows_.size() || rows_.at(row).kind != TrackKind || !calls_.playTracks)
        return;
    calls_.playTracks(looseTracks_, rows_.at(row).item, false);
}

// Reads the records anew instead of relying on the card's counts, so songs finished since the last
// rebuild are included. The order is that of the group's keys.
void DownloadsModel::playCard(const QString &id, bool shuffle) {
    const Card *c = card(id);
    if (!c || !port_ || !calls_.playTracks)
        return;
    QList<Track> tracks;
    const DownloadsPort::Records &records = port_->records();
    // The keys date from the last rebuild, so a record may be gone by now; it is skipped like one
    // not yet done.
    for (const QString &k : c->keys) {
        const auto it = records.constFind(k);
        if (it != records.cend() && it->done)
            tracks << it->track;
    }
    // A card with nothing finished leaves the player alone.
    if (!tracks.isEmpty())
        calls_.playTracks(tracks, 0, shuffle);
}

// Fills a page's object with the few fields a group holds, so the page opens from what is known
// here. An id no longer on a card gives an invalid QVariant.
QVariant DownloadsModel::route(const QString &id) const {
    const Card *c = card(id);
    if (!c)
        return {};
    const DownloadGroup &g = c->group;
    switch (g.kind) {
    case DownloadGroup::Kind::playlist: {
        Playlist p;
        p.ratingKey = g.key;
        p.title = g.title;
        p.thumb = g.thumb;
        p.trackCount = g.trackKeys.size();
        return QVariant::fromValue(Route::playlistPage(p));
    }
    case DownloadGroup::Kind::stemPlaylist:
        return QVariant::fromValue(Route::stemPlaylistPage(g.key));
    case DownloadGroup::Kind::album: {
        Album a;
        a.ratingKey = g.key;
        a.title = g.title;
        // An album group carries its artist as the subtitle, which is why secondLine() can show it
        // alone.
        a.artist = g.subtitle;
        a.thumb = g.thumb;
        return QVariant::fromValue(Route::albumPage(a));
    }
    case DownloadGroup::Kind::artist: {
        Artist a;
        a.ratingKey = g.key;
        a.title = g.title;
        a.sortTitle = g.title;
        a.thumb = g.thumb;
        return QVariant::fromValue(Route::artistPage(a));
    }
    }
    return {};
}

namespace {
// The parameters are taken by value, so they live in the coroutine's frame across the await. Port
// and overlays are QPointers, as either may be destroyed while it waits.
QCoro::Task<> updateOne(QPointer<DownloadsPort> port, QPointer<Overlays> overlays, QString id) {
    bool ok = false;
    // An exception is caught here and ends in the same notice as an update that returns false or a
    // port that is gone.
    try {
        if (port)
            ok = co_await port->update(id);
    } catch (...) {
        ok = false;
    }
    if (!overlays)
        co_return;
    if (ok)
        overlays->hud(QStringLiteral("Download Updated"), QStringLiteral("arrow.triangle.2.circlepath"));
    else
        overlays->hud(QStringLiteral("Couldn't reach the server"), QStringLiteral("exclamationmark.triangle"));
}

// One group after the other; every group is tried, failures only counted.
QCoro::Task<> updateAll(QPointer<DownloadsPort> port, QPointer<Overlays> overlays, QStringList ids) {
    int failed = 0;
    for (const QString &id : ids) {
        bool ok = false;
        try {
            // Checked on every turn, since the port may vanish during an earlier await; the groups
            // left over then count as failed.
            if (port)
                ok = co_await port->update(id);
        } catch (...) {
            ok = false;
        }
        failed += ok ? 0 : 1;
    }
    if (!overlays)
        co_return;
    // One notice for the whole run: with 2 of 5 groups failing it reads "2 couldn't be updated".
    if (failed > 0)
        overlays->hud(QString::number(failed) + QStringLiteral(" couldn't be updated"),
                      QStringLiteral("exclamationmark.triangle"));
    else
        overlays->hud(QStringLiteral("Downloads Updated"), QStringLiteral("arrow.triangle.2.circlepath"));
}
} // namespace

SheetActionModel *DownloadsModel::cardMenu(const QString &id) {
    auto *model = new SheetActionModel(); // no parent: the caller's
    QPointer<DownloadsModel> self(this);
    // The builder keeps the id, not the card, and looks it up on each call, so the entries match
    // the card as it is then. A card that is gone gives an empty menu.
    model->setBuilder([self, id]() -> QList<SheetAction> {
        if (!self)
            return {};
        const Card *c = self->card(id);
        if (!c)
            return {};
        QList<SheetAction> items;
        items.append({QUuid::createUuid(), QStringLiteral("Play"), QStringLiteral("play.fill"), false, [self, id] {
                          if (self)
                              self->playCard(id, false);
                      }});
        items.append({QUuid::createUuid(), QStringLiteral("Shuffle"), QStringLiteral("shuffle"), false, [self, id] {
                          if (self)
                              self->playCard(id, true);
                      }});
        // Offered by the failed count of the last rebuild.
        if (c->failed > 0)
            items.append({QUuid::createUuid(), QStringLiteral("Retry Failed Songs"), QStringLiteral("arrow.clockwise"),
                          false, [self] {
                              if (self && self->port_)
                                  self->port_->retryFailed();
                          }});
        items.append({QUuid::createUuid(), QStringLiteral("Update Download"),
                      QStringLiteral("arrow.triangle.2.circlepath"), false, [self, id] {
                          if (self)
                              updateOne(self->port_, self->ui_ ? self->ui_->overlays() : nullptr, id);
                      }});
        // Copied, because c points into cards_ and may no longer hold when the entry is chosen.
        const QString title = c->group.title;
        items.append(
            {QUuid::createUuid(), QStringLiteral("Remove Download"), QStringLiteral("trash"), true, [self, id, title] {
                 if (!self || !self->ui_ || !self->ui_->overlays())
                     return;
                 // The confirmation holds the port rather than the model, so a confirmed removal
                 // still goes through if the model is destroyed while the question is open.
                 QPointer<DownloadsPort> port = self->port_;
                 self->ui_->overlays()->confirm(QStringLiteral("Remove Download?"),
                                                QStringLiteral("\u201C") + title +
                                                    QStringLiteral("\u201D will no longer be available offline."),
                                                QStringLiteral("Remove"), true, [port, id] {
                                                    if (port)
                                                        port->removeGroup(id);
                                                });
             }});
        return items;
    });
    return model;
}

void DownloadsModel::removeAll() {
    if (!port_)
        return;
    // A list of its own, since removing groups can change the map it was taken from.
    const QStringList ids = port_->groups().keys();
    for (const QString &id : ids)
        port_->removeGroup(id);
    // Read after the groups are gone: whatever records remain, such as songs that belong to no
    // group, are removed as tracks. They are copied first, so the removal does not walk the map it
    // changes.
    QList<Track> rest;
    for (const DownloadRecord &r : port_->records())
        rest << r.track;
    if (!rest.isEmpty())
        port_->remove(rest);
}

// As with cardMenu(), the model has no parent, so the caller has to take care of it.
SheetActionModel *DownloadsModel::moreMenu() {
    auto *model = new SheetActionModel();
    QPointer<DownloadsModel> self(this);
    model->setBuilder([self]() -> QList<SheetAction> {
        if (!self)
            return {};
        QList<SheetAction> items;
        items.append({QUuid::createUuid(), QStringLiteral("View Queue"), QStringLiteral("list.bullet"), false, [self] {
                          if (self && self->ui_)
                              self->ui_->push(Route::of(Route::DownloadQueue));
                      }});
        // Asked of the cards each time the builder runs, so the retry entry comes and goes with
        // their failures.
        const bool failed =
            std::any_of(self->cards_.cbegin(), self->cards_.cend(), [](const Card &c) { return c.failed > 0; });
        if (failed)
            items.append(
                {QUuid::createUuid(), QStringLiteral("Retry Failed"), QStringLiteral("arrow.clockwise"), false, [self] {
                     if (self && self->port_)
                         self->port_->retryFailed();
                 }});
        if (self->port_ && !self->port_->groups().isEmpty())
            items.append({QUuid::createUuid(), QStringLiteral("Update All Downloads"),
                          QStringLiteral("arrow.triangle.2.circlepath"), false, [self] {
                              // The ids are read when the entry is chosen, so groups that came or
                              // went since the menu was built are taken into account.
                              if (self && self->port_)
                                  updateAll(self->port_, self->ui_ ? self->ui_->overlays() : nullptr,
                                            self->port_->groups().keys());
                          }});
        items.append(
            {QUuid::createUuid(), QStringLiteral("Remove All Downloads"), QStringLiteral("trash"), true, [self] {
                 if (!self || !self->ui_ || !self->ui_->overlays())
                     return;
                 // The size is measured when the entry is chosen, not when the menu was built;
                 // without a port it reads 0.0.
                 const QString gb = storageText(self->port_ ? self->port_->pinnedBytes() : 0);
                 self->ui_->overlays()->confirm(QStringLiteral("Remove All Downloads?"),
                                                QStringLiteral("Frees ") + gb +
                                                    QStringLiteral(" GB. Songs stay in your library."),
                                                QStringLiteral("Remove All"), true, [self] {
                                                    if (self)
                                                        self->removeAll();
                                                });
             }});
        return items;
    });
    return model;
}

// Needs the settings as well as the overlays, as the sheet both shows the current sort and stores
// the new one.
void DownloadsModel::showSort() {
    if (!ui_ || !ui_->overlays() || !settings_)
        return;
    const bool name = byName(settings_->downloadSort());
    QPointer<Settings> settings = settings_;
    // Put before the title of the sort in force; the other entry gets an empty prefix.
    const QString check = QStringLiteral("\u2713 ");
    QList<SheetAction> items;
    items.append({QUuid::createUuid(), (name ? QString() : check) + QStringLiteral("Download Order"), std::nullopt,
                  false, [settings] {
                      // Storing the value is all an entry does: the constructor's listener for
                      // "downloadSort" schedules the rebuild that reorders the cards.
                      if (settings)
                          settings->setDownloadSort(0);
                  }});
    items.append(
        {QUuid::createUuid(), (name ? check : QString()) + QStringLiteral("Name"), std::nullopt, false, [settings] {
             if (settings)
                 settings->setDownloadSort(1);
         }});
    ui_->overlays()->actions(QStringLiteral("Sort By"), items);
}
