/*
 * Lists the artists and keeps a letter index that matches the rows shown. request() stores the
 * answer in loaded_, refilter() derives rows_ from it, and reindex() sends the sort titles to the
 * thread pool. Each new set of rows gets a generation number, so an index result is accepted only
 * for the rows it was made from. Sort, load, row and index changes all end in updateShowIndex(),
 * which decides whether the letter bar shows.
 */
#include "UI/Library/ArtistsModel.h"
#include "UI/Components/navigation/Route.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

namespace {
// The letters' first rows, worked out on the pool; dropped when the rows changed meanwhile.
QCoro::Task<> indexOnPool(QPointer<ArtistsModel> self, QStringList titles,
                          std::function<void(const LetterIndex::Firsts &)> land) {
    // The pool works on its own list of titles and never touches the model; the result lands after
    // the await, back on the calling thread.
    QFuture<LetterIndex::Firsts> future = QtConcurrent::run(&LetterIndex::firstRows, std::move(titles));
    const LetterIndex::Firsts firsts = co_await future;
    // land holds a bare pointer to the model, so this check must come before the call.
    if (self)
        land(firsts);
}
} // namespace

ArtistsModel::ArtistsModel(QObject *parent) : ArtistsModel(LibraryDeps::fromApp(), parent) {}

ArtistsModel::ArtistsModel(LibraryDeps deps, QObject *parent)
    : QAbstractListModel(parent), calls_(std::move(deps.calls)),
      sort_(new SortState(deps.settings, QStringLiteral("artists"), this)),
      filter_(new StemsFilter(deps.settings, deps.facts, this)),
      load_(new ListLoad(
          [this]() -> QString {
              // The library is part of the key, so the same sort order in another library counts
              // as another request.
              return (calls_.libraryKey ? calls_.libraryKey() : QString()) + QLatin1Char('|') + sort_->token();
          },
          [this] { request(); }, this)) {
    connect(sort_, &SortState::changed, load_, &ListLoad::recheck);
    connect(sort_, &SortState::changed, this, &ArtistsModel::updateShowIndex);
    connect(filter_, &StemsFilter::changed, this, &ArtistsModel::refilter);
    connect(load_, &ListLoad::stateChanged, this, &ArtistsModel::updateShowIndex);
    if (deps.settings)
        connect(deps.settings, &Settings::changed, load_, &ListLoad::recheck);
    // No letter points at a row until the first index lands; -1 can't be a row number.
    firsts_.fill(-1);
}

int ArtistsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ArtistsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // checkIndex() has already refused rows outside the list, so at() is within range.
    const Artist &a = rows_.at(index.row());
    switch (role) {
    case TitleRole:
        return a.title;
    case ThumbRole:
        return a.thumb.value_or(QString());
    case RatingKeyRole:
        return a.ratingKey;
    case SortTitleRole:
        return a.sortTitle;
    default:
        return {};
    }
}

QHash<int, QByteArray> ArtistsModel::roleNames() const {
    return {{TitleRole, "title"}, {ThumbRole, "thumb"}, {RatingKeyRole, "ratingKey"}, {SortTitleRole, "sortTitle"}};
}

bool ArtistsModel::showIndex() const {
    // Shown once the letters' first rows are known, so no touch finds the bar without them.
    return sort_->isDefault() && load_->state() == ListLoad::Ok && rows_.size() >= indexFrom && indexed();
}

QVariant ArtistsModel::route(int row) const {
    if (row < 0 || row >= rows_.size())
        return {};
    return QVariant::fromValue(Route::artistPage(rows_.at(row)));
}

void ArtistsModel::request() {
    const QString sort = sort_->param();
    load_->run(calls_.artists ? calls_.artists(sort) : LibraryCalls::notSignedIn<QList<Artist>>(),
               [this](QList<Artist> artists) {
                   // The same list again (a return to the screen): the rows and the scroll stay.
                   if (artists == loaded_)
                       return;
                   loaded_ = std::move(artists);
                   refilter();
               });
}

void ArtistsModel::refilter() {
    // The rows change inside the reset, so views never read a half-replaced list.
    beginResetModel();
    rows_ = filter_->artists(loaded_);
    endResetModel();
    emit countChanged();
    // Must come after the new rows are in, since it copies their titles, and before
    // updateShowIndex(), since it moves rowsGen_ on and so marks the present index as older than
    // the rows.
    reindex();
    updateShowIndex();
}

void ArtistsModel::updateShowIndex() {
    if (showIndex() == showIndex_)
        return;
    // The two values differ here, so flipping the stored one gives the new one.
    showIndex_ = !showIndex_;
    emit showIndexChanged();
}

void ArtistsModel::reindex() {
    // If two filter changes start generations 4 and 5, the result of 4 is dropped whether it lands
    // first or last, because rowsGen_ is already 5.
    const quint64 gen = ++rowsGen_;
    QStringList titles;
    titles.reserve(rows_.size());
    // Titles are taken in row order, so a position in this list is also a row of the model.
    for (const Artist &a : std::as_const(rows_))
        titles << a.sortTitle;
    indexOnPool(QPointer<ArtistsModel>(this), std::move(titles), [this, gen](const LetterIndex::Firsts &firsts) {
        if (gen != rowsGen_)
            return;
        // The index and its generation are both set before the signal, so listeners see a matching
        // pair.
        firsts_ = firsts;
        indexedGen_ = gen;
        emit indexChanged();
        updateShowIndex();
    });
}
