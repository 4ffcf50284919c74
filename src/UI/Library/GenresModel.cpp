/*
 * Fetches the albums and shows them as genre rows with counts. The load object decides when to
 * call request(), which hands it one task that awaits the albums and then groups them on a pool
 * thread. The finished list replaces the rows in one reset on the model's side, and only when it
 * differs from what is shown.
 */
#include "UI/Library/GenresModel.h"
#include "Core/Settings.h"
#include "Plex/NameOrder.h"
#include "UI/Components/navigation/Route.h"

#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <algorithm>

namespace {
// The albums fetched, then grouped on the pool: one task, so a superseded run drops both.
QCoro::Task<QList<GenresModel::Genre>> fetchAndGroup(QCoro::Task<QList<Album>> albums) {
    const QList<Album> all = co_await std::move(albums);
    QFuture<QList<GenresModel::Genre>> grouped = QtConcurrent::run(&GenresModel::group, all);
    co_return co_await grouped;
}
} // namespace

// Counts in one pass, keeping genres in order of first appearance, then sorts positions instead of
// the rows themselves. Albums without a genre or with an empty one count nowhere.
QList<GenresModel::Genre> GenresModel::group(const QList<Album> &albums) {
    QHash<QString, int> at; // composed name -> row
    QList<Genre> out;
    for (const Album &a : albums) {
        if (!a.genre || a.genre->isEmpty())
            continue;
        const QString name = a.genre->normalized(QString::NormalizationForm_C);
        const auto it = at.constFind(name);
        if (it != at.cend()) {
            ++out[*it].albums;
            continue;
        }
        // The size before the append is the row the genre is about to get.
        at.insert(name, int(out.size()));
        out.append({name, 1});
    }
    QCollator c = NameOrder::collator();
    // Digits compare one by one, so "Top 100" comes before "Top 20".
    c.setNumericMode(false);
    // Each name's sort key is made once, not again at each comparison of the sort.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(out.size()));
    for (const Genre &g : std::as_const(out))
        keys.push_back(c.sortKey(g.name));
    std::vector<int> order(size_t(out.size()));
    for (int i = 0; i < int(order.size()); ++i)
        order[size_t(i)] = i;
    std::sort(order.begin(), order.end(), [&](int x, int y) {
        const int cmp = keys[size_t(x)].compare(keys[size_t(y)]);
        // The exact text breaks ties, so the order does not depend on how the albums arrived.
        return cmp != 0 ? cmp < 0 : out[x].name < out[y].name;
    });
    QList<Genre> sorted;
    sorted.reserve(out.size());
    for (int i : order)
        sorted.append(out[i]);
    return sorted;
}

GenresModel::GenresModel(QObject *parent) : GenresModel(LibraryDeps::fromApp(), parent) {}

// The two callbacks read calls_, which is declared before load_ and so is already set when load_
// is built.
GenresModel::GenresModel(LibraryDeps deps, QObject *parent)
    : QAbstractListModel(parent), calls_(std::move(deps.calls)),
      load_(new ListLoad([this] { return calls_.libraryKey ? calls_.libraryKey() : QString(); }, [this] { request(); },
                         this)) {
    if (deps.settings)
        connect(deps.settings, &Settings::changed, load_, &ListLoad::recheck);
}

int GenresModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant GenresModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Genre &g = rows_.at(index.row());
    switch (role) {
    case NameRole:
        return g.name;
    case CountRole:
        return g.albums;
    default:
        return {};
    }
}

QHash<int, QByteArray> GenresModel::roleNames() const { return {{NameRole, "name"}, {CountRole, "albums"}}; }

QVariant GenresModel::route(int row) const {
    if (row < 0 || row >= rows_.size())
        return {};
    // The name is in composed form, as group() left it.
    return QVariant::fromValue(Route::genrePage(rows_.at(row).name));
}

void GenresModel::request() {
    // A missing call becomes a failing task, so load_ handles it like a failed request.
    QCoro::Task<QList<Album>> albums =
        calls_.genreAlbums ? calls_.genreAlbums(std::nullopt) : LibraryCalls::notSignedIn<QList<Album>>();
    load_->run(fetchAndGroup(std::move(albums)), [this](QList<Genre> genres) {
        // The same genres again (a return to the screen): the rows and the scroll stay.
        if (genres == rows_)
            return;
        beginResetModel();
        rows_ = std::move(genres);
        endResetModel();
        emit countChanged();
    });
}
