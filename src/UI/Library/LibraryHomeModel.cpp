/*
 * Builds the start page as one flat list of typed rows and loads what they show. A new library key
 * or a retry starts a load; fetch() gathers three lists, land() stores them, compute() finds the
 * birthdays on a worker, and rebuild() derives the rows from the current state. Settings changes,
 * the midnight timer and the return of the app to the front lead into the same steps. setRows()
 * then tells the view only about the rows that differ. The members are touched on the model's own
 * thread; the worker gets copies.
 */
#include "UI/Library/LibraryHomeModel.h"
#include "Core/AppError.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Library/DateText.h"
#include "UI/Library/LibraryHome.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>

namespace {
// kPlayed and kAdded are both asked for and applied again as a cut in land(); kNewest is the
// length of the queue playRecent() asks for.
constexpr int kPlayed = 24, kAdded = 10, kNewest = 500;
const QString kTitleSort = QStringLiteral("titleSort");
} // namespace

// After a load at 12:00:00, an activation at 12:00:59 keeps the page and one at 12:01:00 reloads
// it. A return from the background, or no load so far, reloads regardless of the time.
bool LibraryHomeModel::reloadsOnActive(bool fromBackground, const std::optional<QDateTime> &lastLoad,
                                       const QDateTime &now) {
    if (fromBackground || !lastLoad)
        return true;
    return lastLoad->secsTo(now) >= 60 || now < *lastLoad; // a clock set back counts as old
}

QString LibraryHomeModel::todayLine(const Birthday &b) {
    const QString ago = b.years == 1 ? QStringLiteral("1 year ago") : QStringLiteral("%1 years ago").arg(b.years);
    return b.album.artist + QStringLiteral(" · ") + ago;
}

// Only for the nearby list, where the date is never today, so two tenses are enough: on 13
// December an album of 11 December reads "Turned 30 · Dec 11" in English.
QString LibraryHomeModel::nearbyLine(const Birthday &b, const QDate &today, const QLocale &locale) {
    return (b.date < today ? QStringLiteral("Turned ") : QStringLiteral("Turns ")) + QString::number(b.years) +
           QStringLiteral(" · ") + DateText::monthDay(b.date, locale, true);
}

LibraryHomeModel::LibraryHomeModel(QObject *parent) : LibraryHomeModel(LibraryDeps::fromApp(), parent) {}

LibraryHomeModel::LibraryHomeModel(LibraryDeps deps, QObject *parent)
    : QAbstractListModel(parent), calls_(std::move(deps.calls)), settings_(deps.settings),
      now_(deps.now ? std::move(deps.now) : [] { return QDateTime::currentDateTime(); }),
      played_(new AlbumGridModel(deps.facts, this)), added_(new TrackListModel(deps.player, deps.facts, this)),
      grid_(new AlbumGridModel(deps.facts, this)) {
    played_->setShowArtist(true);
    added_->setShowArt(true);
    grid_->setShowArtist(true);
    grid_->setColumns(2);
    // ready_ and day_ get their first values before the signals are connected, so later checks
    // report real changes only. The rows are built at the end, so the page has content before
    // start() is called.
    ready_ = ready();
    day_ = now_().toLocalTime().date();
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &) { recheck(); });
    // Fires once and is set anew each time, because the time to the next midnight differs when the
    // clocks change.
    midnight_.setSingleShot(true);
    connect(&midnight_, &QTimer::timeout, this, [this] {
        recheckDay();
        armMidnight();
    });
    armMidnight();
    rebuild();
}

LibraryHomeModel::~LibraryHomeModel() = default;

bool LibraryHomeModel::ready() const { return calls_.libraryKey && !calls_.libraryKey().isEmpty(); }

// The counter lets a retry of the same library look like a new key: "abc|0" becomes "abc|1", and
// recheck() loads again.
QString LibraryHomeModel::key() const {
    return (calls_.libraryKey ? calls_.libraryKey() : QString()) + QLatin1Char('|') + QString::number(reload_);
}

int LibraryHomeModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant LibraryHomeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &r = rows_.at(index.row());
    switch (role) {
    case KindRole:
        return r.kind;
    case TitleRole:
        return r.title;
    case IconRole:
        return r.icon;
    case ActionRole:
        return r.action;
    case LastRole:
        return r.last;
    case TextRole:
        return r.text;
    case IndexRole:
        return r.index;
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryHomeModel::roleNames() const {
    // IndexRole goes out as "place", since a delegate in QML already has an "index" of its own,
    // the row in this list.
    return {{KindRole, "kind"}, {TitleRole, "title"}, {IconRole, "icon"},  {ActionRole, "action"},
            {LastRole, "last"}, {TextRole, "text"},   {IndexRole, "place"}};
}

// Later calls do nothing. Until the first one, recheck() keeps the ready flag and the rows current
// but loads nothing.
void LibraryHomeModel::start() {
    if (started_)
        return;
    started_ = true;
    recheck();
}

// Before start() this only raises the counter; without a library the new key leads to no load.
void LibraryHomeModel::retry() {
    ++reload_;
    recheck();
}

void LibraryHomeModel::sceneActivated(bool fromBackground) {
    // The day is checked even when no reload follows, as the timer may not have run while the app
    // was suspended.
    recheckDay();
    if (!started_ || !ready())
        return;
    if (reloadsOnActive(fromBackground, lastLoad_, now_()))
        retry();
}

// Called on each settings change, most of which leave the key alone, so the key comparison is what
// prevents needless loads.
void LibraryHomeModel::recheck() {
    const bool r = ready();
    if (r != ready_) {
        ready_ = r;
        emit readyChanged();
    }
    if (started_) {
        const QString k = key();
        if (k != lastKey_) {
            // Kept even when the library is gone: leaving and coming back to the same library then
            // counts as two changes, and the second one loads.
            lastKey_ = k;
            if (ready_)
                load();
            else
                load_.supersede();
        }
    }
    // Without a condition, because the change may have been to the order or the hidden sections,
    // which are not part of the key.
    rebuild();
}

void LibraryHomeModel::load() {
    ++loads_;
    // Taken at the start of the load, so the 60 seconds run from the request and a failed load
    // counts as well.
    lastLoad_ = now_();
    emit loadsChanged();
    load_.run(
        this, fetch(calls_), [this](Loaded loaded) { land(std::move(loaded)); },
        [this](const QString &message) {
            // Albums from an earlier load stay on screen when a later load fails.
            if (state_ == Ok)
                return;
            state_ = Failed;
            error_ = message;
            rebuild();
        });
}

// Takes the calls by value, so the running coroutine has its own copy and does not reach into the
// model.
QCoro::Task<LibraryHomeModel::Loaded> LibraryHomeModel::fetch(LibraryCalls calls) {
    // The two small lists start first and run beside the album list; each failure is an empty list.
    QCoro::Task<QList<Album>> played =
        calls.recentlyPlayed ? calls.recentlyPlayed(kPlayed) : LibraryCalls::notSignedIn<QList<Album>>();
    QCoro::Task<QList<Track>> added =
        calls.recentlyAddedTracks ? calls.recentlyAddedTracks(kAdded) : LibraryCalls::notSignedIn<QList<Track>>();
    Loaded out;
    try {
        QCoro::Task<QList<Album>> albums =
            calls.albums ? calls.albums(kTitleSort) : LibraryCalls::notSignedIn<QList<Album>>();
        // Stays unset when the request throws. That is how land() tells a failure from a library
        // with no albums.
        out.albums = co_await std::move(albums);
    } catch (const AppError &e) {
        out.error = e.message();
    } catch (const std::exception &e) {
        out.error = QString::fromUtf8(e.what());
    }
    try {
        out.played = co_await std::move(played);
    } catch (...) {
    }
    try {
        out.added = co_await std::move(added);
    } catch (...) {
    }
    co_return out;
}

void LibraryHomeModel::land(Loaded loaded) {
    if (loaded.albums) {
        state_ = Ok;
        error_.clear();
        // An unchanged list keeps its generation, so compute() has nothing to do. The first answer
        // counts even when it is empty and thus equal to the initial list.
        if (*loaded.albums != albums_ || albumsGen_ == 0) {
            albums_ = std::move(*loaded.albums);
            ++albumsGen_;
        }
    } else if (state_ != Ok) {
        state_ = Failed;
        error_ = loaded.error;
    }
    // With several servers the lists are joined in server order: the cut keeps the first servers' items.
    played_->setAlbums(loaded.played.mid(0, kPlayed));
    added_->setTracks(loaded.added.mid(0, kAdded));
    // compute() comes before rebuild(), so the rows show "loading" while the first birthdays are
    // being found. afterLoad() is not awaited and holds nothing up.
    compute();
    rebuild();
    afterLoad();
}

QCoro::Task<> LibraryHomeModel::afterLoad() {
    // Holds copies of the calls, not the page: the downloads refresh finishes after the page is gone.
    const LibraryCalls calls = calls_;
    if (!calls.refreshStemPlaylists)
        co_return;
    bool changed = false;
    try {
        QCoro::Task<bool> refresh = calls.refreshStemPlaylists();
        changed = co_await std::move(refresh);
    } catch (...) {
    }
    // A refresh that threw leaves `changed` false, so the downloads are refreshed only after a
    // confirmed change of the playlists.
    if (!changed || !calls.refreshDownloads)
        co_return;
    try {
        QCoro::Task<> downloads = calls.refreshDownloads();
        co_await std::move(downloads);
    } catch (...) {
    }
}

void LibraryHomeModel::recheckDay() {
    const QDate today = now_().toLocalTime().date();
    if (today == day_)
        return;
    // Set before the work, so the timer and an activation on the same new day do it once.
    day_ = today;
    compute();
    rebuild();
}

void LibraryHomeModel::armMidnight() {
    const QDateTime now = now_().toLocalTime();
    const QDateTime next(now.date().addDays(1), QTime(0, 0), Qt::LocalTime);
    // At 23:59:58 this gives 2500 ms. The extra half second puts the timer past midnight, when the
    // date has changed; the lower bound prevents rapid restarts and the upper one leaves room for
    // a day of 25 hours.
    const qint64 ms = std::clamp<qint64>(now.msecsTo(next) + 500, 1000, 25LL * 3600 * 1000);
    midnight_.start(int(ms));
}

void LibraryHomeModel::compute() {
    if (state_ != Ok)
        return;
    const QDateTime now = now_();
    const std::pair<quint64, QDate> forWhat{albumsGen_, now.toLocalTime().date()};
    // The first comparison finds a finished answer for this list and day, the second one still
    // being worked out.
    if (computedFor_ == forWhat || computing_ == forWhat)
        return;
    // Noted before the worker starts. If generation 3 is being computed for the 13th and midnight
    // passes, this becomes (3, 14th) and the answer for the 13th is dropped on arrival. The
    // coroutine below takes all it needs as parameters: those live in its frame, while captures
    // would end with the lambda.
    computing_ = forWhat;
    // On a worker: 50 000 albums take tens of milliseconds. A newer list or day drops this answer.
    [](QPointer<LibraryHomeModel> self, QList<Album> albums, QDateTime now,
       std::pair<quint64, QDate> forWhat) -> QCoro::Task<> {
        QFuture<Birthdays> running = QtConcurrent::run(&::birthdays, std::move(albums), now);
        Birthdays found = co_await running;
        // self is null when the model was destroyed while the worker ran.
        if (!self || self->computing_ != forWhat)
            co_return;
        self->computing_.reset();
        self->computedFor_ = forWhat;
        self->birthdays_ = std::move(found);
        self->birthdaysReady_ = true;
        ++self->computations_;
        const bool today = !self->birthdays_.today.isEmpty();
        // The nearby albums serve only when today has none, the same choice rebuild() makes for
        // the text above the grid.
        const QList<Birthday> list = today ? self->birthdays_.today : self->birthdays_.nearby;
        QList<Album> cells;
        for (const Birthday &b : list)
            cells << b.album;
        const QDate day = forWhat.second;
        // Holds copies, so the lines belong to the albums they were made with. The day is the
        // computed one, not the clock's, which keeps "Turned" and "Turns" right for this list. It
        // is set before the albums, so new cells find their line at once.
        self->grid_->setSubtitle([list, today, day](const Album &a) -> std::optional<QString> {
            for (const Birthday &b : list)
                if (b.album.ratingKey == a.ratingKey)
                    return today ? todayLine(b) : nearbyLine(b, day);
            return std::nullopt;
        });
        self->grid_->setAlbums(cells);
        self->rebuild();
    }(QPointer<LibraryHomeModel>(this), albums_, now, forWhat);
}

// Makes the complete list from the current state and changes nothing else, so it may be called
// after any step, however small the change.
void LibraryHomeModel::rebuild() {
    QList<Row> rows;
    if (!ready() || !settings_) {
        rows << Row{QStringLiteral("invite")};
        setRows(std::move(rows));
        return;
    }
    const auto title = [&rows](const QString &t, const QString &action = {}) {
        rows << Row{QStringLiteral("title"), t, {}, action};
    };
    const auto tableRows = [&](const QList<LibraryHome::Row> &table, const QString &kind) {
        QList<int> places;
        for (int i = 0; i < table.size(); ++i)
            places << i;
        // Sorts table positions instead of rows, so each row can still name its place in the
        // unsorted table. With "Random Album Radio" stored first, the rows carry the places 1 and
        // 0, and the second is marked last.
        places = LibraryHome::ordered(places, *settings_, [&table](int i) { return table.at(i).title; });
        for (int k = 0; k < places.size(); ++k) {
            const LibraryHome::Row &r = table.at(places.at(k));
            rows << Row{kind, r.title, r.icon, {}, k == places.size() - 1, {}, places.at(k)};
        }
    };
    const QDate today = now_().toLocalTime().date();
    for (const QString &name : LibraryHome::shownSections(*settings_)) {
        if (name == LibraryHome::sections().at(0)) {
            // An empty list drops its title too, so no heading stands alone.
            if (played_->count() == 0)
                continue;
            title(name);
            rows << Row{QStringLiteral("shelf")};
        } else if (name == LibraryHome::sections().at(1)) {
            if (added_->count() == 0)
                continue;
            title(name, QStringLiteral("See All"));
            rows << Row{QStringLiteral("songs")};
        } else if (name == LibraryHome::sections().at(2)) {
            title(name);
            rows << Row{QStringLiteral("date"), {}, {}, {}, false, DateText::monthDay(today)};
            // Failure is tested first. Then come a load without an answer and albums whose
            // birthdays are not yet known; both show as loading, so an empty result is never
            // announced too early.
            if (state_ == Failed) {
                rows << Row{QStringLiteral("error"), {}, {}, {}, false, error_};
            } else if (state_ == Loading || !birthdaysReady_) {
                rows << Row{QStringLiteral("loading")};
            } else if (!birthdays_.today.isEmpty()) {
                rows << Row{QStringLiteral("grid")};
            } else if (!birthdays_.nearby.isEmpty()) {
                rows << Row{QStringLiteral("note"),
                            {},
                            {},
                            {},
                            false,
                            QStringLiteral("No album birthdays today. Coming up and just past:")};
                rows << Row{QStringLiteral("grid")};
            } else {
                rows << Row{QStringLiteral("note"),
                            {},
                            {},
                            {},
                            false,
                            QStringLiteral("No albums in your library came out this week in any year.")};
            }
        } else if (name == LibraryHome::sections().at(3)) {
            title(name);
            tableRows(LibraryHome::stationRows(), QStringLiteral("station"));
        } else {
            // Only the fifth name is left, as shownSections() returns nothing outside the table.
            title(LibraryHome::sections().at(4));
            tableRows(LibraryHome::browseRows(), QStringLiteral("browse"));
        }
    }
    setRows(std::move(rows));
}

// When "loading" turns into a note and a grid, with the rows around it unchanged, that one row is
// reported as changed and one row is inserted after it. The rest of the page keeps its delegates
// and scroll position.
void LibraryHomeModel::setRows(QList<Row> rows) {
    // Only the rows between the unchanged head and tail change.
    const qsizetype least = std::min(rows_.size(), rows.size());
    qsizetype head = 0;
    while (head < least && rows_.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    // Stops at the head, so no row is counted twice: going from one row to two equal ones gives
    // head 1 and tail 0, hence one insertion.
    while (tail < least - head && rows_.at(rows_.size() - 1 - tail) == rows.at(rows.size() - 1 - tail))
        ++tail;
    const qsizetype oldMid = rows_.size() - head - tail, newMid = rows.size() - head - tail;
    const qsizetype same = std::min(oldMid, newMid);
    if (same > 0) {
        for (qsizetype i = head; i < head + same; ++i)
            rows_[i] = rows.at(i);
        emit dataChanged(index(int(head)), index(int(head + same - 1)));
    }
    // At most one of the two blocks below runs, since `same` is the length of the shorter middle.
    // The last row given to the view is inclusive.
    if (oldMid > same) {
        beginRemoveRows({}, int(head + same), int(head + oldMid - 1));
        rows_.remove(head + same, oldMid - same);
        endRemoveRows();
    }
    if (newMid > same) {
        beginInsertRows({}, int(head + same), int(head + newMid - 1));
        for (qsizetype i = head + same; i < head + newMid; ++i)
            rows_.insert(i, rows.at(i));
        endInsertRows();
    }
}

// Plays from a longer, freshly asked list, so the queue goes on beyond the few songs shown.
void LibraryHomeModel::playRecent(int row) {
    if (row < 0 || row >= added_->count())
        return;
    // Runs to the end without the page: it holds copies of the calls and the shown songs.
    [](LibraryCalls calls, Track tapped, QList<Track> shown, int row) -> QCoro::Task<> {
        QList<Track> newest;
        try {
            if (calls.recentlyAddedTracks) {
                QCoro::Task<QList<Track>> asked = calls.recentlyAddedTracks(kNewest);
                newest = co_await std::move(asked);
            }
        } catch (...) {
        }
        if (!calls.playTracks)
            co_return;
        // Looks the song up by key, as its row may have moved: with two newer songs, row 2 is now
        // at 4. When the request failed or the song is not in the answer, the shown songs play
        // from the tapped row.
        const auto at = std::find_if(newest.cbegin(), newest.cend(),
                                     [&](const Track &t) { return t.ratingKey == tapped.ratingKey; });
        if (at != newest.cend())
            calls.playTracks(newest, int(at - newest.cbegin()), false);
        else if (!shown.isEmpty())
            calls.playTracks(shown, row, false);
    }(calls_, added_->track(row), added_->tracks(), row);
}

// The index is the place in the station table, not the row on screen, so the listener's order does
// not matter.
void LibraryHomeModel::playStation(int index) {
    const std::function<QCoro::Task<>()> action = index == 0 ? calls_.startSongRadio : calls_.startAlbumRadio;
    [](QPointer<LibraryHomeModel> self, std::function<QCoro::Task<>()> action) -> QCoro::Task<> {
        // A missing call counts as a failed start and gives the same message.
        bool failed = !action;
        if (action) {
            try {
                QCoro::Task<> started = action();
                co_await std::move(started);
            } catch (...) {
                failed = true;
            }
        }
        // The start may outlast the page; then there is nobody to tell.
        if (failed && self)
            emit self->toast(QStringLiteral("Couldn't start station"), QStringLiteral("exclamationmark.triangle"));
    }(QPointer<LibraryHomeModel>(this), action);
}

// Takes the "place" of a browse row, which stays right when the rows are reordered.
QVariant LibraryHomeModel::browseRoute(int index) const {
    if (index < 0 || index >= LibraryHome::browseRows().size())
        return {};
    return QVariant::fromValue(Route::of(LibraryHome::browseRows().at(index).route));
}

QVariant LibraryHomeModel::albumRoute(AlbumGridModel *grid, int row) const {
    if (!grid || row < 0 || row >= grid->count())
        return {};
    return QVariant::fromValue(Route::albumPage(grid->album(row)));
}

QVariant LibraryHomeModel::route(int kind) const {
    // The range is checked before the cast, because the number comes from outside as a plain int.
    if (kind < 0 || kind >= Route::kindCount)
        return {};
    return QVariant::fromValue(Route::of(Route::Kind(kind)));
}
