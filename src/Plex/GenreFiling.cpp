#include "Plex/GenreFiling.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// The genres still to list and what came back, shared by the listers of one read.
struct Listing {
    QStringList keys;
    std::vector<std::optional<QList<Album>>> lists;
    qsizetype next = 0;
    std::exception_ptr failure;
};

// One of the listings under way: takes the next genre until none is left or one has failed. The listers
// all run on the awaiting thread, so the shared state needs no lock.
QCoro::Task<> lister(GenreFiling::Source source, std::shared_ptr<Listing> run) {
    while (!run->failure && run->next < run->keys.size()) {
        const qsizetype i = run->next++;
        try {
            QCoro::Task<QList<Album>> asking = source->genreAlbums(run->keys[i]);
            run->lists[size_t(i)] = co_await std::move(asking);
        } catch (...) {
            run->failure = std::current_exception();
        }
    }
}

} // namespace

QCoro::Task<QList<Album>> GenreFiling::albums(Source source, std::function<bool(const QString &)> wants,
                                              const QList<Album> &listed) const {
    return read(kept_, std::move(source), std::move(wants), fingerprint(listed));
}

size_t GenreFiling::fingerprint(const QList<Album> &albums) {
    // Summed, so the listing's order (its sort) does not matter; the count guards against sums that meet.
    size_t sum = 0;
    for (const Album &a : albums)
        sum += qHash(a);
    return qHashMulti(0, albums.size(), sum);
}

QCoro::Task<QList<Album>> GenreFiling::read(std::shared_ptr<Shelf> shelf, Source source,
                                            std::function<bool(const QString &)> wants, size_t listed) {
    // A client made anew (the servers were configured again) starts afresh; the old ones' shelves go.
    for (auto it = shelf->begin(); it != shelf->end();)
        it = it->owner.expired() ? shelf->erase(it) : std::next(it);
    const MediaSource *id = source.get();
    Kept &entry = (*shelf)[id];
    entry.owner = source;
    // The server's albums changed since the kept listings were read: they are read again.
    if (entry.listed != listed) {
        entry.listed = listed;
        entry.genres.reset();
        entry.byKey.clear();
    }
    // Entries are looked up again after every wait: another read may have grown the table meanwhile, or
    // met a newer album listing (what this read finds is then kept nowhere).
    const auto current = [&shelf, id, listed] { return shelf->value(id).listed == listed; };
    std::optional<QList<ServerGenre>> known = shelf->value(id).genres;
    if (!known) {
        QCoro::Task<QList<ServerGenre>> asking = source->genres();
        known = co_await std::move(asking);
        if (current())
            (*shelf)[id].genres = known;
    }
    const QList<ServerGenre> genres = *known;

    QHash<QString, QList<Album>> have = shelf->value(id).byKey;
    auto run = std::make_shared<Listing>();
    for (const ServerGenre &g : genres)
        if (!g.name.isEmpty() && wants(g.name) && !have.contains(g.key))
            run->keys << g.key;
    run->lists.resize(size_t(run->keys.size()));
    // Listers start at once: all of them are under way before the first is awaited.
    std::vector<QCoro::Task<>> listers;
    const qsizetype width = std::min<qsizetype>(listingsAtOnce, run->keys.size());
    for (qsizetype n = 0; n < width; ++n)
        listers.push_back(lister(source, run));
    for (QCoro::Task<> &l : listers)
        co_await std::move(l);
    const bool keep = current();
    for (qsizetype i = 0; i < run->keys.size(); ++i) {
        if (!run->lists[size_t(i)])
            continue;
        have.insert(run->keys[i], *run->lists[size_t(i)]);
        if (keep)
            (*shelf)[id].byKey.insert(run->keys[i], std::move(*run->lists[size_t(i)]));
    }
    if (run->failure)
        std::rethrow_exception(run->failure);

    QList<Album> out;
    for (const ServerGenre &g : genres) {
        if (g.name.isEmpty() || !wants(g.name))
            continue;
        for (Album a : have.value(g.key)) {
            a.genre = g.name;
            out.push_back(std::move(a));
        }
    }
    co_return out;
}
