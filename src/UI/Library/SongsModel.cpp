#include "UI/Library/SongsModel.h"
#include "Core/AppError.h"
#include "Core/Assign.h"
#include "Core/Settings.h"
#include "UI/Components/lists/SortState.h"
#include "UI/Components/lists/StemsFilter.h"

#include <algorithm>

namespace {
QCoro::Task<TracksPage> asPage(QCoro::Task<QList<Track>> songs) {
    QList<Track> tracks = co_await std::move(songs);
    const qint64 total = tracks.size();
    co_return TracksPage{std::move(tracks), total};
}
} // namespace

SongsModel::SongsModel(QObject *parent) : SongsModel(LibraryDeps::fromApp(), parent) {}

SongsModel::SongsModel(LibraryDeps deps, QObject *parent)
    : TrackListModel(deps.player, deps.facts, parent), calls_(std::move(deps.calls)), settings_(deps.settings),
      sort_(new SortState(deps.settings, QStringLiteral("songs"), this)),
      filter_(new StemsFilter(deps.settings, deps.facts, this)) {
    setShowArt(true);
    key_ = reloadKey();
    connect(sort_, &SortState::changed, this, &SongsModel::keyMaybeChanged);
    connect(filter_, &StemsFilter::changed, this, &SongsModel::keyMaybeChanged);
    if (settings_)
        connect(settings_, &Settings::changed, this, &SongsModel::keyMaybeChanged);
}

SongsModel::~SongsModel() = default;

SongsModel::Window SongsModel::windowAround(int row, int count) {
    if (count <= 0)
        return {};
    row = std::clamp(row, 0, count - 1);
    const int first = std::max(0, row - before);
    return {first, std::min(count, row + after), row - first};
}

QString SongsModel::countText(qint64 total, bool filterOn, bool random) {
    if (total < 1 || filterOn || random)
        return {};
    return QString::number(total) + (total == 1 ? QStringLiteral(" song") : QStringLiteral(" songs"));
}

void SongsModel::setRecent(bool on) {
    if (!assign(this, recent_, on, &SongsModel::recentChanged))
        return;
    keyMaybeChanged();
}

QString SongsModel::countLine() const { return countText(total_, filter_->on(), !recent_ && sort_->isRandom()); }

QString SongsModel::param() const { return recent_ ? QStringLiteral("addedAt:desc") : sort_->param(); }

QString SongsModel::reloadKey() const {
    // The recent form keeps its own order: its key leaves the sort out.
    return (recent_ ? QStringLiteral("recent") : sort_->token()) + QLatin1Char('|') +
           QString::number(int(filter_->mode())) + QLatin1Char('|') +
           (calls_.libraryKey ? calls_.libraryKey() : QString());
}

void SongsModel::keyMaybeChanged() {
    const QString key = reloadKey();
    if (key == key_)
        return;
    key_ = key;
    // Started over: whatever is still on its way belongs to the old list.
    load_.supersede();
    setTracks({});
    total_ = -1;
    offset_ = 0;
    pager_ = ListingPager(maxListed_, QString());
    error_ = QString();
    loading_ = false;
    emit stateChanged();
    loadMore();
}

void SongsModel::start() {
    if (count() == 0)
        loadMore();
}

void SongsModel::rowShown(int row) {
    if (row > count() - nearEnd)
        loadMore();
}

void SongsModel::loadMore() {
    if (loading_ || pager_.ended())
        return;
    setLoading(true);
    QCoro::Task<TracksPage> task = LibraryCalls::notSignedIn<TracksPage>();
    if (!recent_ && sort_->isRandom()) {
        if (calls_.randomTracks)
            task = asPage(calls_.randomTracks(randomCount));
    } else if (calls_.tracksPage) {
        task = calls_.tracksPage(offset_, pageSize, param());
    }
    load_.run(
        this, std::move(task),
        [this](TracksPage page) {
            // Each page lands in a turn of the event loop of its own: a page fetched ahead comes back
            // within the call that asked for it, and a list asking page after page would otherwise take
            // them all in one turn. A page whose list was started over meanwhile is dropped.
            QMetaObject::invokeMethod(
                this,
                [this, gen = load_.generation(), page = std::move(page)]() mutable {
                    if (gen == load_.generation())
                        landed(std::move(page));
                },
                Qt::QueuedConnection);
        },
        [this](const QString &message) {
            error_ = message;
            loading_ = false;
            emit stateChanged();
        });
}

void SongsModel::landed(TracksPage page) {
    if (offset_ == 0 && !filter_->on()) // every page will be shown: room for all of them at once
        reserve(int(std::min<qint64>(page.total, maxReserve)));
    const qsizetype listed = page.tracks.size();
    bool more = false;
    try {
        more = pager_.took(listed, page.total, ListingPager::signature(page.tracks, &Track::ratingKey));
    } catch (const AppError &e) {
        // Past the bound: the list ends with its error, and asks for nothing more.
        error_ = e.message();
        loading_ = false;
        emit stateChanged();
        return;
    }
    // A page that brought nothing new is not shown again.
    QList<Track> kept = pager_.fresh() ? filter_->tracks(std::move(page.tracks)) : QList<Track>();
    const qsizetype shown = kept.size();
    appendTracks(std::move(kept));
    offset_ = pager_.next();
    total_ = page.total;
    error_ = QString();
    loading_ = false;
    emit stateChanged();
    // A page the filter thinned out pulls the next one without waiting for the listener to scroll; the
    // pager ends that loop as it ends any listing.
    if (shown <= thinPage && more)
        loadMore();
}

void SongsModel::setLoading(bool on) { assign(this, loading_, on, &SongsModel::stateChanged); }

void SongsModel::play() {
    if (count() == 0 || !calls_.playTracks)
        return;
    calls_.playTracks(tracks().mid(0, playCap), 0, false);
}

void SongsModel::playRow(int row) {
    if (row < 0 || row >= count() || !calls_.playTracks)
        return;
    const Window w = windowAround(row, count());
    calls_.playTracks(tracks().mid(w.first, w.end - w.first), w.start, false);
}

void SongsModel::shuffleAll() {
    if (recent_) {
        if (count() > 0 && calls_.playTracks)
            calls_.playTracks(tracks(), 0, true);
        return;
    }
    QPointer<SongsModel> self(this);
    auto radio = [](LibraryCalls calls, QPointer<SongsModel> self) -> QCoro::Task<> {
        bool failed = !calls.startSongRadio;
        if (!failed) {
            try {
                QCoro::Task<> started = calls.startSongRadio();
                co_await std::move(started);
            } catch (const std::exception &) {
                failed = true;
            }
        }
        if (failed && self)
            emit self->toast(QStringLiteral("Couldn't shuffle songs"), QStringLiteral("exclamationmark.triangle"));
    };
    radio(calls_, self);
}
