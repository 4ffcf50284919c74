// PlexServer: playlists, play reports and media addresses.
#include "Core/Http.h"
#include "Core/HttpError.h"
#include "Core/Log.h"
#include "Core/NotSignedIn.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Core/Url.h"
#include "Plex/PlexClientInfo.h"
#include "Plex/PlexServer.h"

#include <QTimer>
#include <QUuid>

namespace {

// Address of one playlist, with the key passed through segment(). Artwork is the exception:
// setPlaylistArt goes through /library/metadata instead.
QString playlistPath(const QString &key) { return QStringLiteral("/playlists/") + PlexServer::segment(key); }

QString emptyPlaylistUri(const QString &machine) {
    return QStringLiteral("server://") + machine + u'/' + PlexClientInfo::library;
}

} // namespace

// One request without page bounds, unlike playlistTracks(), which reads its listing in pages.
QCoro::Task<QList<Playlist>> PlexServer::playlists(QString sort) {
    const auto alive = keep();
    const Query q{{"playlistType", "audio"}, {"sort", sort}};
    const MediaContainer c = co_await get(QStringLiteral("/playlists"), q);
    QList<Playlist> out;
    out.reserve(c.metadata.size());
    for (const PlexItem &i : c.metadata)
        out << i.toPlaylist();
    co_return out;
}

QCoro::Task<QList<Track>> PlexServer::playlistTracks(QString key) {
    const auto alive = keep();
    // all() reads pages of 1000, so 2500 entries take at least three requests. The raw items are
    // all held until the last page is in and become tracks only afterwards.
    const QList<PlexItem> items = co_await all(playlistPath(key) + QStringLiteral("/items"), {});
    QList<Track> out;
    out.reserve(items.size());
    for (const PlexItem &i : items)
        out << i.toTrack();
    co_return out;
}

// Keys "12" and "34" end up as ".../library/metadata/12,34". They are joined as they are, so the
// comma stays a separator. At least one key is needed, or the address ends in a bare slash.
QCoro::Task<QString> PlexServer::libraryUri(QStringList keys) {
    const QString id = co_await knownMachine();
    co_return emptyPlaylistUri(id) + QStringLiteral("/library/metadata/") + keys.join(u',');
}

QCoro::Task<std::optional<Playlist>> PlexServer::createPlaylist(QString title, QStringList trackKeys) {
    // Held in the coroutine frame until the end, since members are used again after the first
    // wait.
    const auto alive = keep();
    QString uri;
    // Without songs the address names only the library, as libraryUri() would have no key to
    // append.
    if (trackKeys.isEmpty())
        uri = emptyPlaylistUri(co_await knownMachine());
    else
        uri = co_await libraryUri(trackKeys);
    const Query q{{"type", "audio"}, {"title", title}, {"smart", 0}, {"uri", uri}};
    const MediaContainer c = co_await send("POST", QStringLiteral("/playlists"), q);
    // An answer that lists no playlist gives an empty result rather than an error.
    if (c.metadata.isEmpty())
        co_return std::nullopt;
    co_return c.metadata.front().toPlaylist();
}

QCoro::Task<> PlexServer::addToPlaylist(QString key, QStringList trackKeys) {
    const auto alive = keep();
    const QString uri = co_await libraryUri(trackKeys);
    const Query q{{"uri", uri}};
    co_await send("PUT", playlistPath(key) + QStringLiteral("/items"), q);
}

// The id names the entry, not the song: the same song may be in the list twice, and only one of
// them should go.
QCoro::Task<> PlexServer::removeFromPlaylist(QString key, qint64 playlistItemId) {
    const auto alive = keep();
    co_await send("DELETE", playlistPath(key) + QStringLiteral("/items/") + QString::number(playlistItemId), {});
}

// Both ids are entry ids, as in removeFromPlaylist(). An empty afterItemId gets no branch of its
// own here and goes into the query as it is.
QCoro::Task<> PlexServer::movePlaylistItem(QString key, qint64 playlistItemId, std::optional<qint64> afterItemId) {
    const auto alive = keep();
    const Query q{{"after", afterItemId}};
    const QString path =
        playlistPath(key) + QStringLiteral("/items/") + QString::number(playlistItemId) + QStringLiteral("/move");
    co_await send("PUT", path, q);
}

QCoro::Task<> PlexServer::renamePlaylist(QString key, QString title) {
    const auto alive = keep();
    const Query q{{"title", title}};
    co_await send("PUT", playlistPath(key), q);
}

QCoro::Task<> PlexServer::setPlaylistArt(QString key, QByteArray jpeg) {
    const auto alive = keep();
    // Checked before the request is built, so nothing is uploaded without a token.
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r =
        request(url(QStringLiteral("/library/metadata/") + segment(key) + QStringLiteral("/posters")), true, "POST");
    r.setHeader("Content-Type", "image/jpeg");
    // The image is the raw body, not a form field, which is why the content type is set by hand.
    r.body = std::move(jpeg);
    co_await http_->data(std::move(r));
}

QCoro::Task<> PlexServer::deletePlaylist(QString key) {
    const auto alive = keep();
    co_await send("DELETE", playlistPath(key), {});
}

// Completes normally whatever happens, so scrobble() and timeline() never pass a failure on to
// their callers.
QCoro::Task<> PlexServer::report(QString path, Query query, CancelToken cancel) {
    try {
        // Thrown inside the try on purpose: a missing token ends the report quietly, before any
        // request.
        if (server_.token.isEmpty())
            throw NotSignedIn();
        HttpRequest r = request(url(path, query), true, "GET");
        r.neverCache = true; // a report replayed from the offline cache would report nothing
        // The caller's token replaces the request's own, so cancelling it reaches the running
        // report.
        r.cancel = std::move(cancel);
        co_await http_->data(std::move(r));
    } catch (...) {
        // Play reports are fire and forget: the player never waits for their outcome.
    }
}

QCoro::Task<> PlexServer::scrobble(QString key, CancelToken cancel) {
    const auto alive = keep();
    const Query q{{"key", key}, {"identifier", PlexClientInfo::library}};
    co_await report(QStringLiteral("/:/scrobble"), q, std::move(cancel));
}

QCoro::Task<> PlexServer::timeline(Track track, QString state, qint64 positionMs, CancelToken cancel) {
    const auto alive = keep();
    // The song is named twice, bare and as a path: "7" and "/library/metadata/7". Position and
    // duration are both in milliseconds.
    const Query q{{"ratingKey", track.ratingKey},
                  {"key", QStringLiteral("/library/metadata/") + track.ratingKey},
                  {"state", state},
                  {"time", positionMs},
                  {"duration", track.durationMs},
                  {"hasMDE", 1}};
    co_await report(QStringLiteral("/:/timeline"), q, std::move(cancel));
}

// Only builds an address and fetches nothing. The picture's own path travels as the "url"
// parameter, and px bounds both sides.
std::optional<QUrl> PlexServer::artUrl(std::optional<QString> thumb, int px) const {
    if (!thumb || thumb->isEmpty() || server_.token.isEmpty())
        return std::nullopt;
    const std::optional<QUrl> u = joined(QStringLiteral("/photo/:/transcode"));
    if (!u)
        return std::nullopt;
    return Url::with(*u, {{"width", px},
                          {"height", px},
                          {"minSize", 1},
                          {"upscale", 1},
                          {"url", *thumb},
                          {"X-Plex-Token", server_.token}});
}

std::optional<QUrl> PlexServer::partUrl(QString partKey) const {
    // Used only as a check: the address itself is put together as text below, to control how the
    // token is encoded.
    const std::optional<QUrl> u = joined(partKey);
    if (!u)
        return std::nullopt;
    // Only unreserved characters stay as they are: "+", "/" and "=" in a token must survive.
    const QString text = baseText() + partKey + QStringLiteral("?X-Plex-Token=") +
                         QString::fromLatin1(QUrl::toPercentEncoding(server_.token));
    // A token "a+b/c=" is "a%2Bb%2Fc%3D" by now, and tolerant mode keeps such sequences while
    // repairing stray characters in the part key. The key must have no query of its own, since "?"
    // is appended to it.
    const QUrl out(text, QUrl::TolerantMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

// Asks the server for a decision first, then builds the address. The decision's outcome is at most
// logged: a refusal, a time-out or a missing token does not change the address returned.
QCoro::Task<std::optional<QUrl>> PlexServer::streamUrl(QString ratingKey, QString partKey) {
    const auto alive = keep();
    // New for each call, and repeated in the decision's query, its header and the final address,
    // so the server can tell that they belong together.
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    if (!server_.token.isEmpty()) {
        // Declared outside the try so that a failed address leaves it empty and skips the request,
        // while the wait below has its own handling.
        std::optional<HttpRequest> decision;
        try {
            decision = request(url(QStringLiteral("/music/:/transcode/universal/decision"),
                                   {{"path", QStringLiteral("/library/metadata/") + ratingKey},
                                    {"mediaIndex", 0},
                                    {"partIndex", 0},
                                    {"protocol", "http"},
                                    {"directPlay", 1},
                                    {"directStream", 1},
                                    {"directStreamAudio", 1},
                                    {"hasMDE", 1},
                                    {"session", session},
                                    {"X-Plex-Session-Identifier", session}}),
                               true, "GET");
        } catch (const AppError &) {
            // No address for the decision: the song still plays from its part.
        }
        if (decision) {
            decision->setHeader("X-Plex-Session-Identifier", session.toUtf8());
            decision->timeoutMs = decisionTimeoutMs_;
            decision->neverCache = true;
            // The wait is bounded as a whole, not only while no bytes arrive: the song is waiting.
            QTimer bound;
            bound.setSingleShot(true);
            // The lambda holds its own copy of the cancel token. The timer is local, so leaving
            // this block after an early answer destroys it and it cannot fire later.
            QObject::connect(&bound, &QTimer::timeout, [cancel = decision->cancel] { cancel.cancel(); });
            bound.start(decisionTimeoutMs_);
            // Stays 0 when the request throws, which keeps time-outs out of the log line below.
            int status = 0;
            try {
                status = (co_await http_->session(*decision)).status;
            } catch (...) {
                // Time-outs and network failures are dropped without a line.
            }
            // 200 to 299 pass silently; a 404, for example, is logged and playback goes on.
            if (status > 299)
                Log::e(QStringLiteral("plex"), QStringLiteral("stream decision for ") + ratingKey +
                                                   QStringLiteral(": HTTP ") + QString::number(status));
        }
    }
    const std::optional<QUrl> u = joined(partKey);
    if (!u)
        co_return std::nullopt;
    // The caller gets just an address and no headers, so everything that identifies the client and
    // session has to be in the query.
    co_return Url::with(*u, {{"X-Plex-Token", server_.token},
                             {"X-Plex-Client-Identifier", settings_->clientId()},
                             {"X-Plex-Product", PlexClientInfo::product},
                             {"X-Plex-Platform", PlexClientInfo::platform},
                             {"X-Plex-Device", model_},
                             {"X-Plex-Session-Identifier", session},
                             {"session", session}});
}
