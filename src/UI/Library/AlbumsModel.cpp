/*
 * Keeps the loaded albums apart from the rows shown, so a filter change works from loaded_ without
 * a new request. Sort, settings and genre changes have the loader recheck a key made of the
 * library and the sort or genre; request() fetches, and refilter() narrows the answer for the base
 * grid. A null genre_ stands for the plain grid, and that test decides the request, the filtering
 * and whether pinches count.
 */
#include "UI/Library/AlbumsModel.h"
#include "Core/Settings.h"
#include "UI/Components/navigation/Route.h"

#include <QJsonValue>
#include <cmath>

namespace {
const QString kColumns = QStringLiteral("albumColumns");

} // namespace

int AlbumsModel::columnsAfterPinch(int columns, double m) {
    if (!std::isfinite(m))
        return columns;
    if (m < 0.85)
        return std::min(most, columns + 1);
    if (m > 1.15)
        return std::max(fewest, columns - 1);
    return columns;
}

int AlbumsModel::storedColumns(const Settings *settings) {
    const QJsonValue v = settings ? settings->value(kColumns) : QJsonValue();
    if (!v.isDouble())
        return fewest;
    const double d = v.toDouble();
    // The range is checked before the cast, as converting a double that doesn't fit an int is
    // undefined. A stored 7 is kept, while 3.5 and 0 give 2.
    if (!std::isfinite(d) || d != std::floor(d) || d < 1 || d > 1000)
        return fewest;
    return int(d);
}

AlbumsModel::AlbumsModel(QObject *parent) : AlbumsModel(LibraryDeps::fromApp(), parent) {}

AlbumsModel::AlbumsModel(LibraryDeps deps, QObject *parent)
    : AlbumGridModel(deps.facts, parent), calls_(std::move(deps.calls)), settings_(deps.settings),
      sort_(new SortState(deps.settings, QStringLiteral("albums"), this)),
      filter_(new StemsFilter(deps.settings, deps.facts, this)),
      load_(new ListLoad(
          [this]() -> QString {
              // The "genre:" prefix keeps a genre's key apart from a sort token with the same
              // text.
              return (calls_.libraryKey ? calls_.libraryKey() : QString()) + QLatin1Char('|') +
                     (genre_.isNull() ? sort_->token() : QStringLiteral("genre:") + genre_);
          },
          [this] { request(); }, this)) {
    setShowArtist(true);
    setColumns(storedColumns(settings_));
    connect(sort_, &SortState::changed, load_, &ListLoad::recheck);
    connect(filter_, &StemsFilter::changed, this, &AlbumsModel::refilter);
    if (settings_)
        connect(settings_, &Settings::changed, this, [this](const QString &key) {
            // A genre page has fixed columns, so it ignores the stored count. The recheck below
            // runs for every setting, since the library or the sort may be what changed.
            if (key == kColumns && genre_.isNull())
                setColumns(storedColumns(settings_));
            load_->recheck();
        });
}

void AlbumsModel::setGenre(const QString &genre) {
    // Normalised here and again in refilter(), so an accented letter matches whether it is stored
    // as one character or as two.
    genre_ = genre.normalized(QString::NormalizationForm_C);
    setColumns(fewest);
    refilter();
    load_->recheck(); // another genre is another request
}

bool AlbumsModel::pinchEnded(double m) {
    if (!genre_.isNull() || !settings_)
        return false;
    const int next = columnsAfterPinch(columns(), m);
    // At a bound the count doesn't move, so nothing is stored and the caller gets false.
    if (next == columns())
        return false;
    settings_->setValue(kColumns, next);
    setColumns(next);
    return true;
}

QVariant AlbumsModel::route(int row) const {
    if (row < 0 || row >= count())
        return {};
    return QVariant::fromValue(Route::albumPage(album(row)));
}

void AlbumsModel::request() {
    // A genre page asks for that genre's albums: a server may file them without naming the genre on them.
    QCoro::Task<QList<Album>> asking =
        !genre_.isNull() ? (calls_.genreAlbums ? calls_.genreAlbums(genre_) : LibraryCalls::notSignedIn<QList<Album>>())
        : calls_.albums  ? calls_.albums(sort_->param())
                         : LibraryCalls::notSignedIn<QList<Album>>();
    load_->run(std::move(asking), [this](QList<Album> albums) {
        // The same list again (a return to the screen): the rows and the scroll stay.
        if (albums == loaded_)
            return;
        loaded_ = std::move(albums);
        refilter();
    });
}

void AlbumsModel::refilter() {
    QList<Album> rows;
    if (genre_.isNull()) {
        rows = loaded_;
    } else {
        for (const Album &a : std::as_const(loaded_))
            if (a.genre && !a.genre->isEmpty() && a.genre->normalized(QString::NormalizationForm_C) == genre_)
                rows << a;
    }
    // The stems filter comes last, on rows already narrowed by genre. rows is a separate list
    // value, so moving it leaves loaded_ whole for the next filter change.
    setAlbums(filter_->albums(std::move(rows)));
}
