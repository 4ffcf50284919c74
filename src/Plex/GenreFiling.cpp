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

QCoro::Task<QList<Album>> GenreFiling::albums(Source source, std::function<bool(const QString &)> wants) const {
    return read(kept_, std::move(source), std::move(wants));
}

QCoro::Task<QList<Album>> GenreFiling::read(std::shared_ptr<Shelf> shelf, Source source,
                                            std::function<bool(const QString &)> wants) {
    // A client made anew (the servers were configured again) starts afresh; the old ones' shelves go.
    for (auto it = shelf->begin(); it != shelf->end();)
        it = it->owner.expired() ? shelf->erase(it) : std::next(it);
    const MediaSource *id = source.get();
    (*shelf)[id].owner = source;
    // Entries are looked up again after every wait: another read may have grown the table meanwhile.
    if (!shelf->value(id).genres) {
        QCoro::Task<QList<ServerGenre>> asking = source->genres();
        QList<ServerGenre> genres = co_await std::move(asking);
        (*shelf)[id].genres = std::move(genres);
    }
    const QList<ServerGenre> genres = *shelf->value(id).genres;

    auto run = std::make_shared<Listing>();
    for (const ServerGenre &g : genres)
        if (!g.name.isEmpty() && wants(g.name) && !shelf->value(id).byKey.contains(g.key))
            run->keys << g.key;
    run->lists.resize(size_t(run->keys.size()));
    // Listers start at once: all of them are under way before the first is awaited.
    std::vector<QCoro::Task<>> listers;
    const qsizetype width = std::min<qsizetype>(listingsAtOnce, run->keys.size());
    for (qsizetype n = 0; n < width; ++n)
        listers.push_back(lister(source, run));
    for (QCoro::Task<> &l : listers)
        co_await std::move(l);
    Kept &kept = (*shelf)[id];
    for (qsizetype i = 0; i < run->keys.size(); ++i)
        if (run->lists[size_t(i)])
            kept.byKey.insert(run->keys[i], std::move(*run->lists[size_t(i)]));
    if (run->failure)
        std::rethrow_exception(run->failure);

    QList<Album> out;
    for (const ServerGenre &g : genres) {
        if (g.name.isEmpty() || !wants(g.name))
            continue;
        for (Album a : kept.byKey.value(g.key)) {
            a.genre = g.name;
            out.push_back(std::move(a));
        }
    }
    co_return out;
}
