// The player's library radio: starting a station and topping the queue up as it plays. GUI thread: the
// fetches are awaited here and land only while still wanted.
#include "Playback/PlaybackManager.h"

#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QPointer>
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

QCoro::Task<> reportFailure(QCoro::Task<> start, QPointer<PlaybackManager> pm) {
    QString error;
    try {
        co_await std::move(start);
    } catch (const AppError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (pm && !error.isEmpty())
        pm->report(error);
}

} // namespace

// ---- starting a station ---------------------------------------------------------------------------------

QCoro::Task<> PlaybackManager::startSongRadio() {
    QPointer<PlaybackManager> self(this);
    auto fetching = plex_->randomTracks(radioSongs);
    const QList<Track> songs = co_await std::move(fetching);
    if (!self)
        co_return;
    if (songs.isEmpty())
        throw RadioEmpty();
    startStation(songs, Station{Station::Kind::songs, {}});
}

QCoro::Task<> PlaybackManager::startAlbumRadio() {
    QPointer<PlaybackManager> self(this);
    auto dealing = albumDeck();
    QStringList deck = co_await std::move(dealing);
    if (!self)
        co_return;
    // Albums without tracks are passed over one by one; the rest of the deck stays for the top-ups.
    QList<Track> tracks;
    while (tracks.isEmpty() && !deck.isEmpty()) {
        auto fetching = albumTracks({deck.takeFirst()});
        tracks = co_await std::move(fetching);
        if (!self)
            co_return;
    }
    if (tracks.isEmpty())
        throw RadioEmpty();
    startStation(tracks, Station{Station::Kind::albums, deck});
    topUpStation();
}

void PlaybackManager::playSongRadio() { reportFailure(startSongRadio(), this); }

void PlaybackManager::playAlbumRadio() { reportFailure(startAlbumRadio(), this); }

void PlaybackManager::startStation(QList<Track> tracks, Station station) {
    if (later([=, this] { startStation(tracks, station); }))
        return;
    setStation(std::nullopt);
    unshuffled_.reset();
    setShuffle(false);
    setQueue(makeItems(tracks, std::nullopt));
    load(0, 0, true);
    setStation(std::move(station));
}

QCoro::Task<QStringList> PlaybackManager::albumDeck() {
    QPointer<PlaybackManager> self(this);
    QList<Album> albums;
    try {
        auto listing = plex_->albums(QStringLiteral("titleSort"));
        albums = co_await std::move(listing);
    } catch (const std::exception &) {
        // dealt from random albums instead
    }
    if (!self)
        co_return QStringList();
    if (albums.isEmpty()) {
        auto drawing = plex_->randomAlbums(radioDeckFallback);
        albums = co_await std::move(drawing);
        if (!self)
            co_return QStringList();
    }
    QStringList keys;
    keys.reserve(albums.size());
    for (const Album &a : albums)
        keys << a.ratingKey;
    std::shuffle(keys.begin(), keys.end(), random_);
    co_return keys;
}

QCoro::Task<QList<Track>> PlaybackManager::albumTracks(QStringList keys) {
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

void PlaybackManager::setStation(std::optional<Station> station) {
    const bool differs = station_ != station;
    station_ = std::move(station);
    ++stationGen_;
    stationBusy_ = false;
    radioSeenUid_ = index_ >= 0 && index_ < queue_.size() ? std::optional<qint64>(queue_[index_].uid) : std::nullopt;
    radioOwed_ = 0;
    if (differs) {
        emit stationChanged();
        save();
    }
}

void PlaybackManager::topUpStation() {
    if (!station_ || stationBusy_ || index_ < 0 || index_ >= queue_.size())
        return;
    const quint64 gen = stationGen_;
    if (station_->kind == Station::Kind::songs) {
        if (queue_.size() - index_ > radioSongsLeft)
            return;
        stationBusy_ = true;
        // Started from the event loop: the listeners of the change that asked are not re-entered.
        QMetaObject::invokeMethod(
            this, [this, gen] { topUpSongs(gen); }, Qt::QueuedConnection);
        return;
    }
    const qint64 uid = queue_[index_].uid;
    if (radioSeenUid_ != uid) {
        radioSeenUid_ = uid;
        ++radioOwed_;
    }
    const int ahead = albumsAhead(queue_, index_);
    const int want = std::min(radioMaxAlbums - ahead, std::max(radioMinAlbums - ahead, radioOwed_));
    if (want <= 0) {
        radioOwed_ = 0;
        return;
    }
    stationBusy_ = true;
    QMetaObject::invokeMethod(
        this, [this, gen, deck = station_->albumKeys, want, owed = radioOwed_] { topUpAlbums(gen, deck, want, owed); },
        Qt::QueuedConnection);
}

QCoro::Task<> PlaybackManager::topUpSongs(quint64 gen) {
    QPointer<PlaybackManager> self(this);
    QList<Track> songs;
    bool failed = false;
    try {
        auto fetching = plex_->randomTracks(radioSongs);
        songs = co_await std::move(fetching);
    } catch (const std::exception &) {
        failed = true; // silent: the next change tries again
    }
    if (!self || stationGen_ != gen)
        co_return;
    if (!failed) {
        // Against the queue as it is now: songs added while the fetch ran are not queued twice.
        QSet<QString> queued;
        for (const QueueItem &item : std::as_const(queue_))
            queued.insert(item.track.ratingKey);
        QList<Track> fresh;
        for (const Track &t : songs)
            if (!queued.contains(t.ratingKey)) {
                queued.insert(t.ratingKey);
                fresh << t;
            }
        insert(int(queue_.size()), fresh, std::nullopt);
    }
    if (stationGen_ == gen)
        stationBusy_ = false;
}

QCoro::Task<> PlaybackManager::topUpAlbums(quint64 gen, QStringList deck, int want, int owed) {
    QPointer<PlaybackManager> self(this);
    if (deck.size() < want) {
        try {
            auto dealing = albumDeck();
            deck += co_await std::move(dealing);
        } catch (const std::exception &) {
            // fewer albums this time
        }
        if (!self)
            co_return;
    }
    const QStringList taken = deck.mid(0, want);
    deck.remove(0, taken.size());
    auto fetching = albumTracks(taken);
    const QList<Track> tracks = co_await std::move(fetching);
    if (!self || stationGen_ != gen)
        co_return;
    const Station rest{Station::Kind::albums, deck};
    if (station_ != rest) {
        station_ = rest;
        emit stationChanged();
        save();
    }
    radioOwed_ = std::max(radioOwed_ - owed, 0);
    insert(int(queue_.size()), tracks, std::nullopt);
    if (stationGen_ != gen)
        co_return;
    stationBusy_ = false;
    if (!tracks.isEmpty())
        topUpStation();
}
