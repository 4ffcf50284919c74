#pragma once
// Library radio: the station the queue plays (100 random songs, or random albums), the first songs of a
// new station and the top-ups that keep the queue going as it plays. GUI thread: the fetches are awaited
// there and land only while their station is still the one playing.
#include "Core/PlainError.h"
#include "Playback/QueueItem.h"
#include "Playback/Station.h"

#include <QList>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>
#include <utility>

class PlexClient;
class QObject;
class QRandomGenerator;

class LibraryRadio {
public:
    // Song radio fetches this many songs at a time, when this many items or fewer remain from the current
    // one to the end; album radio keeps between these many distinct albums ahead and deals from this many
    // random albums when the library's album list gives none.
    static constexpr int songs = 100;
    static constexpr int songsLeft = 25;
    static constexpr int minAlbums = 9;
    static constexpr int maxAlbums = 40;
    static constexpr int deckFallback = 500;

    // A start that found nothing to play.
    class Empty : public PlainError {
    public:
        Empty() : PlainError(QStringLiteral("No music found in your library")) {}
    };

    // What the radio reads of the player's queue and does to it.
    struct Player {
        std::function<const QList<QueueItem> &()> queue;
        std::function<int()> index;
        std::function<void(const QList<Track> &)> append;
        // The station changed by itself (an album top-up took albums from its deck).
        std::function<void()> stationChanged;
    };

    // Every shuffle draws from `random`. Fetches end with `context`, which they are started on.
    LibraryRadio(PlexClient *plex, QRandomGenerator *random, QObject *context, Player player);

    const std::optional<Station> &station() const { return station_; }
    // A top-up is under way.
    bool busy() const { return busy_; }
    // The station to play from now, or none; top-ups under way are dropped. True when it changed.
    bool set(std::optional<Station> station);
    // The station of a restored queue, as it was saved.
    void restore(std::optional<Station> station) { station_ = std::move(station); }
    // Tops the queue up when it runs short ahead of the current item; one top-up at a time, started from
    // the event loop.
    void topUp();

    // A song radio's first songs (none when the library gave none); throws when they cannot be fetched.
    QCoro::Task<QList<Track>> firstSongs();
    // An album radio's first album (albums without tracks passed over, none when no album has tracks) and
    // the rest of the deck; throws when no album can be listed.
    QCoro::Task<std::pair<QList<Track>, QStringList>> firstAlbum();

private:
    QCoro::Task<> topUpSongs(quint64 gen);
    QCoro::Task<> topUpAlbums(quint64 gen, QStringList deck, int want, int owed);
    // The library's album keys (or random ones), shuffled; throws when neither can be listed.
    QCoro::Task<QStringList> albumDeck();
    // Every album's tracks, fetched at once, joined in key order; a failed album counts as empty.
    QCoro::Task<QList<Track>> albumTracks(QStringList keys);
    std::optional<qint64> currentUid() const;

    PlexClient *plex_;
    QRandomGenerator *random_;
    QObject *context_;
    Player player_;
    std::optional<Station> station_;
    quint64 gen_ = 0;               // a top-up drops its result when this moved on
    bool busy_ = false;             // one top-up at a time
    std::optional<qint64> seenUid_; // the current item when album radio last looked
    int owed_ = 0;                  // albums owed for new current items
};
