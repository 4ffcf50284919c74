#pragma once
// The albums a server files under each of its genres, for servers whose album listings name none: the
// genre list and each genre's listing are asked once per client and kept while that client lives and its
// album listing stays as it was, the listings a few at a time, so hundreds of genres come in a few round
// trips. GUI thread (the clients' requests go through Http, which lives there).
#include "Plex/MediaSource.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

class GenreFiling {
    struct Kept;
    using Shelf = QHash<const MediaSource *, Kept>;

public:
    using Source = std::shared_ptr<MediaSource>;
    // Listings under way at once per server: Qt opens at most six connections to one host, so more would
    // only wait in the network manager's queue.
    static constexpr int listingsAtOnce = 6;

    // Copies share what is kept: a call in flight holds its own copy, whoever made it.
    GenreFiling() : kept_(std::make_shared<Shelf>()) {}

    // The albums `source` files under its genres, each carrying the genre's name, in the server's genre
    // order; only the genres `wants` accepts are listed. `listed` is the source's album listing as just
    // read: when it differs from the one the kept listings were read beside, they are read again (an
    // album added or removed on the server). A failed request fails the whole and keeps what was read
    // before it.
    QCoro::Task<QList<Album>> albums(Source source, std::function<bool(const QString &)> wants,
                                     const QList<Album> &listed) const;

    // What tells one album listing from another, whatever its order. Any thread.
    static size_t fingerprint(const QList<Album> &albums);

private:
    struct Kept {
        std::weak_ptr<MediaSource> owner; // a later client at the same address is another client
        std::optional<size_t> listed;     // the album listing's fingerprint when these were read
        std::optional<QList<ServerGenre>> genres;
        QHash<QString, QList<Album>> byKey;
    };

    static QCoro::Task<QList<Album>> read(std::shared_ptr<Shelf> shelf, Source source,
                                          std::function<bool(const QString &)> wants, size_t listed);

    std::shared_ptr<Shelf> kept_;
};
