/*
 * Loads an album page in two steps, the songs first and the full record after them, and derives
 * the row texts, header lines and flags from both. A route ends in setAlbum(), which has the
 * loader recheck its key; request() then fetches, install() fills the base list's rows and
 * setDetail() changes what shown() returns. Most texts read shown(), so a change of album_ or
 * detail_ has to be followed by shownChanged. The ready and downloaded flags are recomputed from
 * their sources when a signal reports a change, and playing or downloading waits for ready().
 */
#include "UI/Library/AlbumPageModel.h"
#include "Core/Assign.h"
#include "Downloads/DownloadGroup.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Components/services/LibraryFacts.h"

#include <QDateTime>
#include <QSet>
#include <memory>

namespace {
// An unset call is replaced by the notSignedIn task, so load_->run() gets a task to wait for
// either way.
QCoro::Task<QList<Track>> albumSongs(const LibraryCalls &calls, const QString &key) {
    return calls.albumTracks ? calls.albumTracks(key) : LibraryCalls::notSignedIn<QList<Track>>();
}

// The record or none: its failure counts as none, so it never fails.
QCoro::Task<std::optional<Album>> recordOf(LibraryCalls calls, QString key) {
    if (!calls.album)
        co_return std::nullopt;
    try {
        // The calls and the key are the coroutine's own copies, so they stay valid across the
        // await even if the page is gone.
        auto pending = calls.album(key);
        std::optional<Album> a = co_await std::move(pending);
        co_return a;
    } catch (...) {
    }
    co_return std::nullopt;
}
} // namespace

// The first pass gathers the distinct disc numbers, the second compares each row with the one
// before it. Discs 1, 1, 2, 1 give "Disc 1", "", "Disc 2", "Disc 1".
QStringList AlbumPageModel::discHeaders(const QList<Track> &tracks) {
    QSet<qint64> discs;
    for (const Track &t : tracks)
        if (t.disc)
            discs.insert(*t.disc);
    QStringList out;
    out.reserve(tracks.size());
    for (int r = 0; r < tracks.size(); ++r) {
        const std::optional<qint64> &d = tracks.at(r).disc;
        // The r == 0 test comes first so that row -1 is never read. A song without a disc number
        // gets no header but ends the run: 1, none, 1, 2 gives "Disc 1", "", "Disc 1", "Disc 2".
        const bool opens = discs.size() > 1 && d && (r == 0 || tracks.at(r - 1).disc != d);
        // Rows without a header still add an empty string, because data() looks headers up by row.
        out << (opens ? QStringLiteral("Disc ") + QString::number(*d) : QString());
    }
    return out;
}

QString AlbumPageModel::summaryOf(const QList<Track> &tracks) {
    qint64 ms = 0;
    for (const Track &t : tracks)
        ms += t.durationMs;
    // The durations are summed in milliseconds and formatted once, so no song is rounded on its
    // own.
    const qsizetype n = tracks.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" song, ") : QStringLiteral(" songs, ")) +
           Formats::formatMinutes(ms);
}

QString AlbumPageModel::detailOf(const Album &album) {
    QStringList parts;
    // An absent or empty genre adds no part, so the dot appears only between two real parts.
    if (album.genre && !album.genre->isEmpty())
        parts << album.genre->toUpper();
    if (album.year)
        parts << QString::number(*album.year);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QList<int> AlbumPageModel::numbers(const QList<Track> &tracks) {
    QList<int> out;
    out.reserve(tracks.size());
    for (int r = 0; r < tracks.size(); ++r) {
        const std::optional<qint64> &i = tracks.at(r).index;
        // The range is checked on the 64-bit value before it is narrowed to int. Track numbers 5,
        // 0 and none give 5, 2 and 3.
        out << (i && *i > 0 && *i <= std::numeric_limits<int>::max() ? int(*i) : r + 1);
    }
    return out;
}

AlbumPageModel::AlbumPageModel(QObject *parent) : AlbumPageModel(LibraryDeps::fromApp(), parent) {}

// The loader's lambdas read album_, which is declared after load_ and so constructed later; they
// must not run before the members are complete.
AlbumPageModel::AlbumPageModel(LibraryDeps deps, QObject *parent)
    : TrackListModel(deps.player, deps.facts, parent), calls_(std::move(deps.calls)), facts_(deps.facts),
      load_(new ListLoad([this] { return album_.ratingKey; }, [this] { request(); }, this)) {
    // ready() depends on the load state and on the row count, so both signals refresh it and the
    // later one settles the value.
    connect(load_, &ListLoad::stateChanged, this, &AlbumPageModel::refreshReady);
    connect(this, &TrackListModel::countChanged, this, &AlbumPageModel::refreshReady);
    if (facts_)
        connect(facts_, &LibraryFacts::groupsChanged, this, &AlbumPageModel::refreshDownloaded);
}

QVariant AlbumPageModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case DiscHeaderRole:
        // value() gives an empty header for a row past the end of the list, where at() would
        // assert.
        return headers_.value(index.row());
    case SubtitleRole: {
        // Only the songs of other artists name theirs (a compilation's).
        const Track &t = track(index.row());
        return t.artist != shown().artist ? t.artist : QString();
    }
    default:
        return TrackListModel::data(index, role);
    }
}

QHash<int, QByteArray> AlbumPageModel::roleNames() const {
    QHash<int, QByteArray> names = TrackListModel::roleNames();
    names.insert(DiscHeaderRole, "discHeader");
    return names;
}

QVariant AlbumPageModel::route() const { return QVariant::fromValue(Route::albumPage(album_)); }

void AlbumPageModel::setRoute(const QVariant &route) {
    if (!route.canConvert<Route>())
        return;
    const Route r = route.value<Route>();
    if (r.album())
        setAlbum(*r.album());
}

void AlbumPageModel::setAlbum(const Album &album) {
    // An equal album is skipped only while no full record is in; otherwise the record is dropped
    // and the page shows the album as handed in.
    if (album == album_ && !detail_)
        return;
    // Both members change before the signal, so listeners read the new shown(). The recheck comes
    // after them because the loader's key is album_'s.
    album_ = album;
    detail_.reset();
    emit shownChanged();
    refreshDownloaded();
    load_->recheck();
}

void AlbumPageModel::setUi(Ui *ui) { assign(this, ui_, ui, &AlbumPageModel::uiChanged); }

QVariant AlbumPageModel::shownRoute() const { return QVariant::fromValue(Route::albumPage(shown())); }

QVariant AlbumPageModel::artistRoute() const {
    const Album &a = shown();
    if (!a.artistKey || a.artistKey->isEmpty())
        return {};
    // The artist is put together from what the album carries: its key, and its artist name for two
    // of the fields.
    return QVariant::fromValue(Route::artistPage(Artist{*a.artistKey, a.artist, a.artist, std::nullopt}));
}

void AlbumPageModel::request() {
    const QString key = album_.ratingKey;
    record_.supersede();
    // Asked for first and awaited only once the songs are in, so it lands after them.
    auto record = std::make_shared<QCoro::Task<std::optional<Album>>>(recordOf(calls_, key));
    load_->run(
        albumSongs(calls_, key), [this](QList<Track> tracks) { install(std::move(tracks)); },
        [this, record] {
            // The shared pointer lets this lambda be copied although a QCoro task can only be
            // moved. The task is moved out here, so the callback may run only once.
            record_.run(
                this, std::move(*record),
                [this](std::optional<Album> a) {
                    if (a)
                        setDetail(*a);
                },
                [](const QString &) {});
        });
}

void AlbumPageModel::install(QList<Track> tracks) {
    // The headers are replaced before setEntries(), so a view that reads the new rows at once
    // finds their headers and not the previous ones.
    headers_ = discHeaders(tracks);
    const QList<int> nums = numbers(tracks);
    QList<Entry> entries;
    entries.reserve(tracks.size());
    for (int r = 0; r < tracks.size(); ++r)
        entries.append(Entry{tracks.at(r), nums.at(r), std::nullopt});
    setEntries(entries);
}

void AlbumPageModel::setDetail(const Album &album) {
    if (detail_ == album)
        return;
    // The old name is taken before detail_ changes. Row subtitles depend on it, so a different
    // name means they must be read again; the count check keeps the index range valid.
    const QString artistWas = shown().artist;
    detail_ = album;
    emit shownChanged();
    refreshDownloaded();
    if (shown().artist != artistWas && count() > 0)
        emit dataChanged(index(0), index(count() - 1), {SubtitleRole});
}

void AlbumPageModel::playFrom(int start, bool shuffle) {
    if (!ready() || start < 0 || start >= count() || !calls_.playTracks)
        return;
    calls_.playTracks(tracks(), start, shuffle);
}

void AlbumPageModel::toggleDownload() {
    if (!ready() || !facts_)
        return;
    const Album &a = shown();
    Overlays *overlays = ui_ ? ui_->overlays() : nullptr;
    const QString id = DownloadGroup::idOf(DownloadGroup::Kind::album, a.ratingKey);
    if (facts_->downloadGroup(id)) {
        // Without overlays there is no way to ask, so the download stays.
        if (!overlays)
            return;
        // The answer may come after the page is gone, so the callback holds the group's id and a
        // guarded pointer, not the page.
        QPointer<LibraryFacts> facts = facts_;
        overlays->confirm(QStringLiteral("Remove Download?"),
                          QStringLiteral("\u201C") + a.title +
                              QStringLiteral("\u201D will no longer be available offline."),
                          QStringLiteral("Remove"), true, [facts, id] {
                              if (facts)
                                  facts->removeGroup(id);
                          });
        return;
    }
    // Kind and key are the ones used for the id above and in refreshDownloaded(), so the same
    // group is found later.
    DownloadGroup g;
    g.kind = DownloadGroup::Kind::album;
    g.key = a.ratingKey;
    g.title = a.title;
    g.subtitle = a.artist;
    g.thumb = a.thumb;
    g.added = QDateTime::currentMSecsSinceEpoch();
    // downloaded_ is not set here; it follows when facts_ reports groupsChanged.
    facts_->download(g, tracks());
    if (overlays)
        overlays->hud(QStringLiteral("Downloading"), QStringLiteral("arrow.down.circle"));
}

void AlbumPageModel::refreshDownloaded() {
    const bool now =
        facts_ && facts_->downloadGroup(DownloadGroup::idOf(DownloadGroup::Kind::album, shown().ratingKey));
    assign(this, downloaded_, now, &AlbumPageModel::downloadedChanged);
}

// The property reads ready() itself; ready_ only remembers the last value, to tell when it
// changed.
void AlbumPageModel::refreshReady() {
    const bool now = ready();
    assign(this, ready_, now, &AlbumPageModel::readyChanged);
}
