#pragma once
// Play requests by voice or from the shell ("play the Lanterns"): one search term from the request's
// names, the car library's search, then the player. Failures reach the listener as player messages.
// GUI thread.
#include "Plex/Track.h"

#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <functional>

class CarLibrary;

class PlayMediaHandler {
public:
    static constexpr int success = 4, failure = 6;
    // The longest name a request is searched by (UTF-16 units); a longer one is cut.
    static constexpr qsizetype maxTermLength = 200;

    // The player as the handler uses it: start songs, and raise a message.
    struct Player {
        std::function<void(const QList<Track> &tracks, int start, bool shuffle)> playTracks;
        std::function<void(const QString &text)> report;
    };

    PlayMediaHandler(CarLibrary *library, Player player) : library_(library), player_(std::move(player)) {}

    // The first of "mediaName", "artistName", "albumName" present (even empty), then, when handling,
    // "itemTitle"; else empty.
    static QString term(const QVariantMap &request, bool handling);
    // The media item the request resolves to: ("search:" + term, the term or "Downloads").
    static std::pair<QString, QString> resolve(const QVariantMap &request);

    // Plays what the request names; `success` or `failure`.
    QCoro::Task<int> handle(QVariantMap request);
    // True when playback started.
    QCoro::Task<bool> play(QString term, bool shuffle);

private:
    CarLibrary *library_;
    Player player_;
};
