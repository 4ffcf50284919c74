/*
 * Holds a copy of one stem playlist and turns it into track rows whose second line names the mix.
 * A new id or a store change runs reread(), which sets the rows again if the playlist differs,
 * while a change of the mix names takes the lighter relabel(). Editing works on a snapshot:
 * beginEdit() numbers the entries of base_ for the edit list, and commit() maps the order that
 * comes back through base_ and hands the result to the store.
 */
#include "UI/Playlists/StemPlaylistPageModel.h"
#include "Core/Settings.h"
#include "Playback/StemPlaylists.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/menus/MediaMenu.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"

StemPlaylistPageModel::StemPlaylistPageModel(QObject *parent)
    : StemPlaylistPageModel(PlaylistsDeps::fromApp(), parent) {}

StemPlaylistPageModel::StemPlaylistPageModel(PlaylistsDeps deps, QObject *parent)
    : TrackListModel(deps.player, deps.facts, parent), calls_(std::move(deps.calls)), store_(deps.stemPlaylists),
      settings_(deps.settings), edit_(new PlaylistEditList(this)) {
    setShowArt(true);
    if (store_)
        connect(store_, &StemPlaylists::listsChanged, this, &StemPlaylistPageModel::reread);
    // The mixes are named after the presets: a renamed one renames the rows' mixes in place.
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            if (key == QLatin1String("acapella") || key == QLatin1String("presets"))
                relabel();
        });
}

QVariant StemPlaylistPageModel::route() const { return QVariant::fromValue(Route::stemPlaylistPage(id_)); }

// A variant that holds no Route leaves the current id alone; a Route without texts gives an empty
// id.
void StemPlaylistPageModel::setRoute(const QVariant &route) {
    if (route.canConvert<Route>())
        setListId(route.value<Route>().texts().value(0));
}

void StemPlaylistPageModel::setListId(const QString &id) {
    if (id == id_)
        return;
    id_ = id;
    reread();
}

void StemPlaylistPageModel::setUi(Ui *ui) {
    if (ui_ == ui)
        return;
    // The old Ui is cut off first, so its split changes no longer reach this page.
    if (ui_)
        disconnect(ui_, nullptr, this, nullptr);
    ui_ = ui;
    if (ui_)
        connect(ui_, &Ui::splitChanged, this, &StemPlaylistPageModel::editingChanged);
    emit uiChanged();
    // showBarTitle reads the Ui's split state and shares this signal, so a new Ui has to announce
    // it too.
    emit editingChanged();
}

// Without settings there are no presets to take a name from, so a mix is told apart just as full
// or custom.
QString StemPlaylistPageModel::mixLabel(const Mix &mix) const {
    if (settings_)
        return StemPlaylists::label(mix, *settings_);
    return mix.isEmpty() ? QStringLiteral("Full Mix") : QStringLiteral("Custom Mix");
}

void StemPlaylistPageModel::reread() {
    std::optional<StemPlaylist> next = store_ ? store_->list(id_) : std::nullopt;
    // The store signals for its lists as a whole; a change that leaves this playlist equal stops
    // here and the rows stay as they are.
    if (next == list_)
        return;
    list_ = std::move(next);
    QList<Entry> entries;
    if (list_) {
        entries.reserve(list_->items.size());
        for (const StemPlaylistItem &item : std::as_const(list_->items))
            entries << Entry{item.track, std::nullopt, lineOf(item)};
    }
    setEntries(entries);
    emit shownChanged();
}

QString StemPlaylistPageModel::lineOf(const StemPlaylistItem &item) const {
    return item.track.artist.isEmpty() ? mixLabel(item.mix)
                                       : item.track.artist + QStringLiteral(" \u00B7 ") + mixLabel(item.mix);
}

// The lines follow list_->items, the order in which reread() built the entries, so each one meets
// its own row.
void StemPlaylistPageModel::relabel() {
    if (!list_)
        return;
    QList<std::optional<QString>> lines;
    lines.reserve(list_->items.size());
    for (const StemPlaylistItem &item : std::as_const(list_->items))
        lines << lineOf(item);
    setSubtitles(lines);
}

QString StemPlaylistPageModel::thumb() const {
    if (!list_)
        return {};
    return list_->thumb(store_ ? store_->artDirectory() : QString()).value_or(QString());
}

QString StemPlaylistPageModel::summary() const {
    if (!list_)
        return {};
    if (list_->items.isEmpty())
        return QStringLiteral("Stem Playlist");
    qint64 ms = 0;
    for (const StemPlaylistItem &i : list_->items)
        ms += i.track.durationMs;
    return MediaMenu::songCount(list_->items.size()) + QStringLiteral(" \u00B7 ") + Formats::formatMinutes(ms);
}

// Without a Ui the page counts as not split, so the title shows whenever editing is on.
bool StemPlaylistPageModel::showBarTitle() const { return editing_ && !(ui_ && ui_->split()); }

QString StemPlaylistPageModel::uidAt(int row) const {
    return list_ && row >= 0 && row < list_->items.size() ? list_->items.at(row).uid : QString();
}

QList<SheetAction> StemPlaylistPageModel::editAction() {
    if (!ready())
        return {};
    return {PlaylistEditList::editSongs(this)};
}

// ready() has to come first: the bound on start reads list_, which may be empty.
void StemPlaylistPageModel::playFrom(int start, bool shuffle) {
    if (!ready() || start < 0 || start >= list_->items.size() || !calls_.playMixes)
        return;
    calls_.playMixes(list_->tracks(), list_->mixes(), start, shuffle);
}

void StemPlaylistPageModel::beginEdit() {
    if (!list_)
        return;
    // A snapshot, since a store change during editing can replace list_ while the row numbers
    // handed out below must keep meaning the same entries.
    base_ = list_->items;
    QList<PlaylistEditList::Row> rows;
    rows.reserve(base_.size());
    for (int r = 0; r < base_.size(); ++r) {
        const StemPlaylistItem &i = base_.at(r);
        rows << PlaylistEditList::Row{i.track.title, mixLabel(i.mix), i.track.thumb.value_or(QString()), r};
    }
    edit_->setRows(std::move(rows));
    editing_ = true;
    emit editingChanged();
}

void StemPlaylistPageModel::commit() {
    if (!editing_)
        return;
    // Positions missing from order() are dropped and those out of range are skipped: a base of A,
    // B, C with order 2, 0 gives C, A.
    QList<StemPlaylistItem> items;
    for (const int i : edit_->order())
        if (i >= 0 && i < base_.size())
            items << base_.at(i);
    // Cleared before the store is written, so a listener to any change that follows already finds
    // the page out of editing.
    editing_ = false;
    emit editingChanged();
    if (store_)
        store_->setItems(id_, items);
}

Ui *StemPlaylistPageModel::ui() const { return ui_; }
