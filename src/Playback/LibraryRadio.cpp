#include "Playback/LibraryRadio.h"

#include "Plex/PlexClient.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// Distinct albums from `from` to the end: by album key, or by title for tracks without one. Kept apart,
// so a key never stands for a title that happens to read the same.
int albumsAhead(const QList<QueueItem> &queue, int from) {
    QSet<QString> keys, titles;
    for (qsizetype i = std::max(from, 0); i < queue.size(); ++i) {
        const Track &t = queue[i].track;
        if (t.albumKey)
            keys.insert(*t.albumKey);
        else
            titles.insert(t.album);
    }
    return int(keys.size() + titles.size());
}

QCoro::Task<QList<Track>> tracksOrNone(PlexClient *plex, QString key) {
    try {
        auto fetching = plex->albumTracks(std::move(key));
        co_return co_await std::move(fetching);
    } catch (const std::exception &) {
        co_return QList<Track>(); // a failed album counts as empty
    }
}

} // namespace

LibraryRadio::LibraryRadio(PlexClient *plex, QRandomGenerator *random, QObject *context, Player player)
    : plex_(plex), random_(random), context_(context), player_(std::move(player)) {}

// ---- starting a station ---------------------------------------------------------------------------------

QCoro::Task<QList<Track>> LibraryRadio::firstSongs() {
    auto fetching = plex_->randomTracks(songs);
    co_return co_await std::move(fetching);
}

QCoro::Task<std::pair<QList<Track>, QStringList>> LibraryRadio::firstAlbum() {
    QPointer<QObject> alive(context_);
    auto dealing = albumDeck();
    QStringList deck = co_await std::move(dealing);
    if (!alive)
        co_return std::pair<QList<Track>, QStringList>();
    // Albums without tracks are passed over one by one; the rest of the deck stays for the top-ups.
    QList<Track> tracks;
    while (tracks.isEmpty() && !deck.isEmpty()) {
        auto fetching = albumTracks({deck.takeFirst()});
        tracks = co_await std::move(fetching);
        if (!alive)
            co_return std::pair<QList<Track>, QStringList>();
    }
    co_return std::pair(std::move(tracks), std::move(deck));
}

QCoro::Task<QStringList> LibraryRadio::albumDeck() {
    QPointer<QObject> alive(context_);
    QList<Album> albums;
    try {
        auto listing = plex_->albums(QStringLiteral("titleSort"));
        albums = co_await std::move(listing);
    } catch (const std::exception &) {
        // dealt from random albums instead
    }
    if (!alive)
        co_return QStringList();
    if (albums.isEmpty()) {
        auto drawing = plex_->randomAlbums(deckFallback);
        albums = co_await std::move(drawing);
        if (!alive)
            co_return QStringList();
    }
    QStringList keys;
    keys.reserve(albums.size());
    for (const Album &a : albums)
        keys << a.ratingKey;
    std::shuffle(keys.begin(), keys.end(), *random_);
    co_return keys;
}

QCoro::Task<QList<Track>> LibraryRadio::albumTracks(QStringList keys) {
    // Tasks start at once: every album is asked for before the first answer is awaited.
    std::vector<QCoro::Task<QList<Track>>> children;
    children.reserve(size_t(keys.size()));
    for (const QString &key : keys)
        children.push_back(tracksOrNone(plex_, key));
    QList<Track> joined;
    for (auto &child : children)
        joined.append(co_await std::move(child));
    co_return joined;
}

// ---- keeping it going ---------------------------------------------------------------------------------------

std::optional<qint64> LibraryRadio::currentUid() const {
    const QList<QueueItem> &queue = player_.queue();
    const int index = player_.index();
    return index >= 0 && index < queue.size() ? std::optional<qint64>(queue[index].uid) : std::nullopt;
}

bool LibraryRadio::set(std::optional<Station> station) {
    const bool differs = station_ != station;
    station_ = std::move(station);
    ++gen_;
    busy_ = false;
    seenUid_ = currentUid();
    owed_ = 0;
    return differs;
}

void LibraryRadio::topUp() {
    const std::optional<qint64> uid = currentUid();
    if (!station_ || busy_ || !uid)
        return;
    const QList<QueueItem> &queue = player_.queue();
    const int index = player_.index();
    const quint64 gen = gen_;
    if (station_->kind == Station::Kind::songs) {
        if (queue.size() - index > songsLeft)
            return;
        busy_ = true;
        // Started from the event loop: the listeners of the change that asked are not re-entered.
        QMetaObject::invokeMethod(
            context_, [this, gen] { topUpSongs(gen); }, Qt::QueuedConnection);
        return;
    }
    if (seenUid_ != uid) {
        seenUid_ = uid;
        ++owed_;
    }
    const int ahead = albumsAhead(queue, index);
    const int want = std::min(maxAlbums - ahead, std::max(minAlbums - ahead, owed_));
    if (want <= 0) {
        owed_ = 0;
        return;
    }
    busy_ = true;
    QMetaObject::invokeMethod(
        context_, [this, gen, deck = station_->albumKeys, want, owed = owed_] { topUpAlbums(gen, deck, want, owed); },
        Qt::QueuedConnection);
}

QCoro::Task<> LibraryRadio::topUpSongs(quint64 gen) {
    QPointer<QObject> alive(context_);
    QList<Track> fetched;
    bool failed = false;
    try {
        auto fetching = plex_->randomTracks(songs);
        fetched = co_await std::move(fetching);
    } catch (const std::exception &) {
        failed = true; // silent: the next change tries again
    }
    if (!alive || gen_ != gen)
        co_return;
    if (!failed) {
        // Against the queue as it is now: songs added while the fetch ran are not queued twice.
        QSet<QString> queued;
        for (const QueueItem &item : player_.queue())
            queued.insert(item.track.ratingKey);
        QList<Track> fresh;
        for (const Track &t : std::as_const(fetched))
            if (!queued.contains(t.ratingKey)) {
                queued.insert(t.ratingKey);
                fresh << t;
            }
        player_.append(fresh);
    }
    if (gen_ == gen)
        busy_ = false;
}

QCoro::Task<> LibraryRadio::topUpAlbums(quint64 gen, QStringList deck, int want, int owed) {
    QPointer<QObject> alive(context_);
    if (deck.size() < want) {
        try {
            auto dealing = albumDeck();
            deck += co_await std::move(dealing);
        } catch (const std::exception &) {
            // fewer albums this time
        }
        if (!alive)
            co_return;
    }
    const QStringList taken = deck.mid(0, want);
    deck.remove(0, taken.size());
    auto fetching = albumTracks(taken);
    const QList<Track> tracks = co_await std::move(fetching);
    if (!alive || gen_ != gen)
        co_return;
    const Station rest{Station::Kind::albums, deck};
    if (station_ != rest) {
        station_ = rest;
        player_.stationChanged();
    }
    owed_ = std::max(owed_ - owed, 0);
    player_.append(tracks);
    if (gen_ != gen)
        co_return;
    busy_ = false;
    if (!tracks.isEmpty())
        topUp();
}
