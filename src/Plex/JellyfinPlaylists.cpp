// JellyfinClient: playlists, play reports and media addresses.
#include "Plex/JellyfinClient.h"

#include "Core/AsyncLock.h"
#include "Core/Attempt.h"
#include "Core/Http.h"
#include "Core/NotSignedIn.h"
#include "Core/PlainError.h"
#include "Core/Url.h"
#include "Plex/ServerAddress.h"
#include "Plex/TaggedKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QUuid>

namespace {

QString jellyfinPlaylistPath(const QString &key) { return QStringLiteral("/Playlists/") + ServerAddress::segment(key); }

} // namespace

QString JellyfinClient::newPlaySession() { return QUuid::createUuid().toString(QUuid::Id128); }

qint64 JellyfinClient::moveIndex(qint64 from, std::optional<qint64> after) {
    if (!after)
        return 0;
    // The server counts positions with the moving entry taken out.
    return *after < from ? *after + 1 : *after;
}

QCoro::Task<QList<Playlist>> JellyfinClient::playlists(QString sort) {
    const auto self = keep();
    co_await learnRights(); // the playlists' menus offer a cover upload only to administrators
    Query q = standard(QStringLiteral("Playlist"), std::nullopt, std::nullopt, std::nullopt, sortParams(sort, false));
    const JList found = co_await get(QStringLiteral("/Items"), std::move(q));
    co_return JItem::toPlaylists(found.items);
}

QCoro::Task<QList<JItem>> JellyfinClient::entries(QString key) {
    const auto self = keep();
    Query q{{QStringLiteral("userId"), server_.userId},
            {QStringLiteral("Fields"), QString::fromLatin1(standardFields)}};
    const JList found = co_await get(jellyfinPlaylistPath(key) + QStringLiteral("/Items"), std::move(q));
    co_return found.items;
}

QCoro::Task<QList<Track>> JellyfinClient::playlistTracks(QString key) {
    const auto self = keep();
    const QList<JItem> items = co_await entries(key);
    QList<Track> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i)
        out.push_back(items[i].toTrack(i));
    co_return out;
}

QCoro::Task<QString> JellyfinClient::entryId(QString key, qint64 position) {
    const auto self = keep();
    const QList<JItem> items = co_await entries(key);
    if (position >= 0 && position < items.size() && items[position].playlistItemId)
        co_return *items[position].playlistItemId;
    throw PlainError(QStringLiteral("That song moved; refresh the playlist"));
}

QCoro::Task<std::optional<Playlist>> JellyfinClient::createPlaylist(QString title, QStringList trackKeys) {
    const auto self = keep();
    const QJsonObject body{{QStringLiteral("Name"), title},
                           {QStringLiteral("Ids"), QJsonArray::fromStringList(trackKeys)},
                           {QStringLiteral("UserId"), server_.userId},
                           {QStringLiteral("MediaType"), QStringLiteral("Audio")}};
    const QByteArray answer = co_await send("POST", QStringLiteral("/Playlists"), Query(), body);
    const QJsonValue id = QJsonDocument::fromJson(answer).object().value(u"Id");
    if (!id.isString())
        co_return std::nullopt;
    co_return Playlist{id.toString(), title, std::nullopt, trackKeys.size(), 0, false};
}

QCoro::Task<> JellyfinClient::addToPlaylist(QString key, QStringList trackKeys) {
    const auto self = keep();
    auto edit = [this, key, trackKeys]() -> QCoro::Task<> {
        Query q{{QStringLiteral("ids"), trackKeys.join(u',')}, {QStringLiteral("userId"), server_.userId}};
        co_await send("POST", jellyfinPlaylistPath(key) + QStringLiteral("/Items"), std::move(q));
    };
    co_await serialised(key, edit);
}

QCoro::Task<> JellyfinClient::removeFromPlaylist(QString key, qint64 playlistItemId) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    auto edit = [this, key, playlistItemId]() -> QCoro::Task<> {
        const QString entry = co_await entryId(key, playlistItemId);
        Query q{{QStringLiteral("entryIds"), entry}};
        co_await send("DELETE", jellyfinPlaylistPath(key) + QStringLiteral("/Items"), std::move(q));
    };
    co_await serialised(key, edit);
}

QCoro::Task<> JellyfinClient::movePlaylistItem(QString key, qint64 playlistItemId, std::optional<qint64> afterItemId) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    auto edit = [this, key, playlistItemId, afterItemId]() -> QCoro::Task<> {
        const QString entry = co_await entryId(key, playlistItemId);
        const qint64 to = moveIndex(playlistItemId, afterItemId);
        co_await send("POST",
                      jellyfinPlaylistPath(key) + QStringLiteral("/Items/") + ServerAddress::segment(entry) +
                          QStringLiteral("/Move/") + QString::number(to),
                      Query());
    };
    co_await serialised(key, edit);
}

QCoro::Task<> JellyfinClient::renamePlaylist(QString key, QString title) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    QJsonObject body{{QStringLiteral("Name"), title}};
    if (co_await attempt(send("POST", jellyfinPlaylistPath(key), Query(), std::move(body))))
        co_return;
    // Older servers have no playlist update: the playlist's own record is read at the per-user path and
    // sent back whole under the new name (a record sent in part would clear what it leaves out).
    HttpRequest read = request(url(QStringLiteral("/Users/") + ServerAddress::segment(server_.userId) +
                                   QStringLiteral("/Items/") + ServerAddress::segment(key)),
                               "GET");
    read.neverCache = true;
    const QByteArray answer = co_await http_->data(std::move(read));
    QJsonObject item = QJsonDocument::fromJson(answer).object();
    if (!item.value(u"Id").isString())
        throw PlainError(QStringLiteral("The server didn't describe that playlist"));
    item.insert(QStringLiteral("Name"), title);
    co_await send("POST", QStringLiteral("/Items/") + ServerAddress::segment(key), Query(), std::move(item));
}

QCoro::Task<> JellyfinClient::setPlaylistArt(QString key, QByteArray jpeg) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r = request(
        url(QStringLiteral("/Items/") + ServerAddress::segment(key) + QStringLiteral("/Images/Primary")), "POST");
    r.body = jpeg.toBase64();
    r.setHeader("Content-Type", "image/jpeg");
    co_await http_->data(std::move(r));
}

QCoro::Task<> JellyfinClient::deletePlaylist(QString key) {
    const auto self = keep();
    co_await send("DELETE", QStringLiteral("/Items/") + ServerAddress::segment(key), Query());
}

QCoro::Task<> JellyfinClient::scrobble(QString key, CancelToken cancel) {
    const auto self = keep();
    if (server_.token.isEmpty())
        co_return;
    bool first = true;
    Query byUser{{QStringLiteral("userId"), server_.userId}};
    try {
        co_await send("POST", QStringLiteral("/UserPlayedItems/") + ServerAddress::segment(key), std::move(byUser),
                      std::nullopt, true, cancel);
    } catch (...) {
        first = false;
    }
    if (first)
        co_return;
    try {
        co_await send("POST",
                      QStringLiteral("/Users/") + ServerAddress::segment(server_.userId) +
                          QStringLiteral("/PlayedItems/") + ServerAddress::segment(key),
                      Query(), std::nullopt, true, cancel);
    } catch (...) {
        // A lost play mark is not repeated.
    }
}

QString JellyfinClient::playMethodOf(const std::optional<QUrl> &address) {
    // The file as stored is played directly; an address the server remuxes on the way is a direct stream.
    const bool stored = address && QUrlQuery(*address).queryItemValue(QStringLiteral("static")) == u"true";
    return stored ? QStringLiteral("DirectPlay") : QStringLiteral("DirectStream");
}

QJsonObject JellyfinClient::reportBody(const PlayReport &r, std::optional<bool> paused) const {
    QJsonObject body{{QStringLiteral("ItemId"), r.itemId},
                     {QStringLiteral("MediaSourceId"), r.mediaSourceId},
                     {QStringLiteral("PlaySessionId"), r.playSessionId},
                     {QStringLiteral("PositionTicks"), r.ticks}};
    if (paused) { // start and progress; a stop report has none of these
        body.insert(QStringLiteral("IsPaused"), *paused);
        body.insert(QStringLiteral("CanSeek"), true);
        body.insert(QStringLiteral("PlayMethod"), r.playMethod);
    }
    return body;
}

QCoro::Task<bool> JellyfinClient::postReport(QString path, QJsonObject body, CancelToken cancel) {
    try {
        co_await send("POST", path, Query(), std::move(body), true, std::move(cancel));
        co_return true;
    } catch (...) {
        co_return false; // reports never fail the player
    }
}

QCoro::Task<> JellyfinClient::timeline(Track track, QString state, qint64 positionMs, CancelToken cancel) {
    const auto self = keep();
    if (server_.token.isEmpty())
        co_return;
    qint64 ticks = 0;
    if (__builtin_mul_overflow(positionMs, ticksPerMs, &ticks)) // a position no song has; never wrap
        ticks = positionMs < 0 ? 0 : std::numeric_limits<qint64>::max();
    // One report after the other: the server must hear a song's start before its progress. The session
    // is shared with the clients of this server before and after this one, and holds on to it.
    const std::shared_ptr<JellyfinPlaySessions::Session> session = session_;
    auto report = [this, session, track, state, ticks, cancel]() -> QCoro::Task<> {
        // The player's song carries the facade's tag on its part; the server knows only its own id.
        const QString partKey = untagged(track.partKey.value_or(track.ratingKey), server_.id);
        std::optional<PlayReport> &playing = session->playing;
        const bool same = playing && playing->itemId == track.ratingKey;
        if (state == QLatin1String("stopped")) {
            // Only a session the server saw start is ended: a song stopped while it still loaded, or whose
            // start the server did not take, has none there.
            if (!same)
                co_return;
            PlayReport r = *playing;
            playing.reset();
            r.ticks = ticks;
            co_await postReport(QStringLiteral("/Sessions/Playing/Stopped"), reportBody(r, std::nullopt), cancel);
            co_return;
        }
        const bool paused = state == QLatin1String("paused");
        if (same) {
            playing->ticks = ticks;
            co_await postReport(QStringLiteral("/Sessions/Playing/Progress"), reportBody(*playing, paused), cancel);
            co_return;
        }
        // Another song: the one before ends where it was last heard, then this one starts.
        if (playing) {
            const PlayReport before = *playing;
            playing.reset();
            co_await postReport(QStringLiteral("/Sessions/Playing/Stopped"), reportBody(before, std::nullopt), cancel);
        }
        PlayReport r{track.ratingKey, partKey, newPlaySession(), playMethodOf(partUrl(partKey)), ticks};
        // A start the server did not take is sent again with the next report.
        if (co_await postReport(QStringLiteral("/Sessions/Playing"), reportBody(r, paused), cancel))
            playing = r;
    };
    co_await session->lock.run(report);
}

std::optional<QUrl> JellyfinClient::artUrl(std::optional<QString> thumb, int px) const {
    if (!thumb)
        return std::nullopt;
    // "<item id>|<image tag>" for playlists, a bare item id otherwise: one split, empty pieces dropped.
    const qsizetype bar = thumb->indexOf(u'|');
    QStringList pieces{bar < 0 ? *thumb : thumb->left(bar)};
    if (bar >= 0)
        pieces.push_back(thumb->mid(bar + 1));
    pieces.removeAll(QString());
    if (pieces.isEmpty() || server_.token.isEmpty())
        return std::nullopt;
    const std::optional<QString> tag = pieces.size() > 1 ? std::optional<QString>(pieces[1]) : std::nullopt;
    const std::optional<QUrl> u = ServerAddress::joined(
        server_.url, QStringLiteral("/Items/") + ServerAddress::segment(pieces[0]) + QStringLiteral("/Images/Primary"));
    if (!u)
        return std::nullopt;
    return Url::with(*u, {{QStringLiteral("fillWidth"), px},
                          {QStringLiteral("fillHeight"), px},
                          {QStringLiteral("quality"), 90},
                          {QStringLiteral("tag"), tag},
                          {QStringLiteral("ApiKey"), server_.token}});
}

std::optional<QUrl> JellyfinClient::partUrl(QString partKey) const {
    const std::optional<QUrl> u = ServerAddress::joined(
        server_.url, QStringLiteral("/Audio/") + ServerAddress::segment(partKey) + QStringLiteral("/stream"));
    if (!u)
        return std::nullopt;
    QUrl out = *u;
    out.setQuery(QStringLiteral("static=true&ApiKey=") + QString::fromLatin1(QUrl::toPercentEncoding(server_.token)),
                 QUrl::StrictMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

QCoro::Task<std::optional<QUrl>> JellyfinClient::streamUrl(QString, QString partKey) { co_return partUrl(partKey); }
