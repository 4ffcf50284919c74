/*
 * Talks to one Jellyfin server: builds the signed requests, pages through listings, signs users in
 * and finds the music sections. Listings pass from standard(), which makes the query, through
 * getAs(), which sends it and decodes the answer, to pooled() or first(), which join the sections.
 * request() and url() serve nearly every call, so the headers, timeout and address rules sit in
 * one place. The coroutines hold the client through keep() while they wait. State that outlasts a
 * call is the learned administrator flag and the table of edit locks.
 */
#include "Plex/JellyfinClient.h"
#include "Core/Attempt.h"

#include "Core/AsyncLock.h"
#include "Core/Http.h"
#include "Core/NotSignedIn.h"
#include "Core/OnPool.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Core/Url.h"
#include "Plex/JFolder.h"
#include "Plex/ListingPager.h"
#include "Plex/PlexClientInfo.h"
#include "Plex/ServerAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUrl>

namespace {

PlainError unreadable() { return PlainError(QStringLiteral("The server's answer could not be read.")); }

// Throws on anything that is not JSON, an empty body included. Whether the document is an array or
// an object is left to the caller to check.
QJsonDocument parsed(const QByteArray &body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw unreadable();
    return doc;
}

// Nothing is converted: a number, a null or a missing field is absent, while an empty text counts
// as present.
std::optional<QString> textOf(const QJsonValue &v) {
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

} // namespace

// Without a session to share, the client makes its own, so session_ is never null.
JellyfinClient::JellyfinClient(Http *http, Settings *settings, MediaServer server,
                               std::shared_ptr<JellyfinPlaySessions::Session> session)
    : http_(http), settings_(settings), server_(std::move(server)),
      session_(session ? std::move(session) : std::make_shared<JellyfinPlaySessions::Session>()) {}

JellyfinClient::~JellyfinClient() = default;

// A coroutine keeps the result in a local, so the client outlives its suspensions even if the last
// outside owner lets go. For a client not owned by a shared_ptr this is null, where
// shared_from_this() would throw.
std::shared_ptr<JellyfinClient> JellyfinClient::keep() { return weak_from_this().lock(); }

// Unprintable characters go first and the outer spaces after, so a name made of nothing else ends
// up empty and gives way to the fallback.
QString JellyfinClient::deviceFrom(const QString &hostName, const QString &fallback) {
    QString out;
    for (const QChar c : hostName) {
        if (c.isPrint())
            out += c;
    }
    out = out.trimmed();
    return out.isEmpty() ? fallback : out;
}

QByteArray JellyfinClient::authorizationFor(const QString &device, const QString &deviceId, const QString &token) {
    // The server reads every value percent-decoded: a computer named with a quote, a comma, "+", "%" or
    // letters beyond ASCII reaches it as named, and the header stays the ASCII a server accepts.
    const auto param = [](const char *name, const QString &value) -> QByteArray {
        // Only letters, digits and "-._~" stay unescaped: My "PC" is sent as My%20%22PC%22, so a
        // quote in a value cannot end it early.
        return QByteArray(name) + "=\"" + QUrl::toPercentEncoding(value) + '"';
    };
    QByteArray value = "MediaBrowser " + param("Client", QStringLiteral("Quavora")) + ", " + param("Device", device) +
                       ", " + param("DeviceId", deviceId) + ", " + param("Version", QStringLiteral("1.0"));
    // Requests made before sign-in have no token, and the parameter is then left out instead of
    // being sent empty.
    if (!token.isEmpty())
        value += ", " + param("Token", token);
    return value;
}

QByteArray JellyfinClient::authorization(const QString &token) const {
    // Worked out on the first call and kept for the life of the process, so a renamed computer
    // shows its new name after a restart. The client id and token are read on each call.
    static const QString device =
        deviceFrom(QSysInfo::machineHostName(), PlexClientInfo::deviceName(PlexClientInfo::deviceModel()));
    return authorizationFor(device, settings_->clientId(), token);
}

// An absent `token` means the server's own; an empty one means none at all. login() and probe()
// rely on that difference and pass QString().
HttpRequest JellyfinClient::request(const QUrl &url, const QByteArray &method, std::optional<QString> token) const {
    HttpRequest r(url, method);
    r.timeoutMs = requestTimeoutMs_;
    r.setHeader("Accept", "application/json");
    r.setHeader("Authorization", authorization(token.value_or(server_.token)));
    return r;
}

// Throws when the server's address and the path cannot be joined. Callers that must not fail for
// this either catch it, as learnRights() does, or join the address themselves, as probe() does.
QUrl JellyfinClient::url(const QString &path, const Query &query) const {
    const std::optional<QUrl> u = ServerAddress::joined(server_.url, path);
    if (!u)
        throw PlainError(QStringLiteral("Bad Jellyfin address"));
    return Url::with(*u, query);
}

// JList and JList::Of<JItem> are separate types with the same two fields, so the answer is moved
// across field by field.
QCoro::Task<JList> JellyfinClient::get(QString path, Query query, CancelToken cancel) {
    JList::Of<JItem> read = co_await getAs<JItem>(std::move(path), std::move(query), &JItem::fromJson, cancel);
    JList out;
    out.items = std::move(read.items);
    out.total = read.total;
    co_return out;
}

// Fails with NotSignedIn before anything is sent when there is no token. `read` turns each item's
// JSON into a T during decoding.
template <typename T>
QCoro::Task<JList::Of<T>> JellyfinClient::getAs(QString path, Query query, JList::Read<T> read, CancelToken cancel) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r = request(url(path, query), "GET");
    r.cancel = cancel;
    // The answer is decoded once: by the check before it is kept offline when there is one, else here
    // (an offline answer, a request the cache takes no part in), on the pool either way.
    struct Decoded {
        // Tells an answer that was checked and found unreadable from one that was never checked;
        // only the latter is decoded below.
        bool tried = false;
        std::optional<JList::Of<T>> list;
    };
    // Shared with the check stored in the request, which is moved away into the HTTP call and
    // could not refer to a plain local as safely as to an owned object.
    auto decoded = std::make_shared<Decoded>();
    r.accept = [decoded, read](const QByteArray &body) {
        decoded->list = JList::decode<T>(body, read);
        decoded->tried = true;
        return decoded->list.has_value();
    };
    QByteArray body = co_await http_->data(std::move(r));
    if (!decoded->tried) {
        auto decoding = onPool([body = std::move(body), read] { return JList::decode<T>(body, read); });
        decoded->list = co_await std::move(decoding);
    }
    if (!decoded->list)
        throw unreadable();
    co_return std::move(*decoded->list);
}

// The template's body is visible in this file only, so each record type used elsewhere needs a
// line here. It also needs one in JList.cpp for the decode() it calls.
template QCoro::Task<JList::Of<JItem>> JellyfinClient::getAs<JItem>(QString, Query, JList::Read<JItem>, CancelToken);
template QCoro::Task<JList::Of<Album>> JellyfinClient::getAs<Album>(QString, Query, JList::Read<Album>, CancelToken);
template QCoro::Task<JList::Of<Track>> JellyfinClient::getAs<Track>(QString, Query, JList::Read<Track>, CancelToken);
template QCoro::Task<JList::Of<Artist>> JellyfinClient::getAs<Artist>(QString, Query, JList::Read<Artist>, CancelToken);

// For calls whose answer is wanted as raw bytes. The request is built before the first wait, so a
// missing token or a bad address fails it without any traffic.
QCoro::Task<QByteArray> JellyfinClient::send(QByteArray method, QString path, Query query,
                                             std::optional<QJsonObject> body, bool neverCache, CancelToken cancel) {
    const auto self = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r = request(url(path, query), method);
    r.neverCache = neverCache;
    r.cancel = std::move(cancel);
    if (body) {
        r.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
        r.setHeader("Content-Type", "application/json");
    } else if (method != "DELETE") {
        r.body = QByteArray(""); // empty, not null: "Content-Length: 0"; a DELETE goes without a body
    }
    co_return co_await http_->data(std::move(r));
}

JellyfinClient::Query JellyfinClient::standard(const QString &type, std::optional<QString> parent,
                                               std::optional<qint64> start, std::optional<qint64> limit,
                                               const Query &extra) const {
    Query q{{QStringLiteral("userId"), server_.userId},
            {QStringLiteral("IncludeItemTypes"), type},
            {QStringLiteral("Recursive"), QStringLiteral("true")},
            {QStringLiteral("Fields"), QString::fromLatin1(standardFields)},
            {QStringLiteral("ParentId"), parent},
            {QStringLiteral("StartIndex"), start},
            {QStringLiteral("Limit"), limit}};
    // Appended, not merged: a name in `extra` that is already set above appears twice instead of
    // replacing the first.
    q.insert(q.end(), extra.begin(), extra.end());
    return q;
}

// Goes through the sections one after another and each section page by page, so the result keeps
// the order of server_.sections. A section costs at least one request; a server without sections
// gives an empty list and no request. A failing page fails the whole listing.
template <typename T>
QCoro::Task<QList<T>> JellyfinClient::pooled(QString type, Query extra, JList::Read<T> read) {
    const auto self = keep();
    QList<T> out;
    // One bound over every section's listing.
    ListingPager pager(maxListed_, server_.name);
    for (const QString &section : server_.sections) {
        pager.restart();
        for (bool more = true; more;) {
            Query q = standard(type, section, pager.next(), pageSize, extra);
            JList::Of<T> page = co_await getAs<T>(QStringLiteral("/Items"), std::move(q), read);
            // The server's total only says where the section ends: room is never taken on its word.
            more = pager.take(out, std::move(page.items), page.total, &T::ratingKey);
        }
    }
    co_return out;
}

// Albums are the one type instantiated; another type called from a different source file would not
// link without its own line.
template QCoro::Task<QList<Album>> JellyfinClient::pooled<Album>(QString, Query, JList::Read<Album>);

// `count` is asked of each section, and the joined list is neither cut nor sorted again: with 3
// sections and a count of 20 up to 60 items may come back, section by section.
QCoro::Task<QList<JItem>> JellyfinClient::first(QString type, Query extra, qint64 count) {
    const auto self = keep();
    QList<JItem> out;
    for (const QString &section : server_.sections) {
        const JList page = co_await get(QStringLiteral("/Items"), standard(type, section, std::nullopt, count, extra));
        out.append(page.items);
    }
    co_return out;
}

// Reads two shapes of answer. With `byKey` it is an array of users, whose first entry becomes the
// account, and the token is left for loginWithKey() to fill in. Otherwise it is an object holding
// the token and the user. An id is required in both, while a missing name or server id gets a
// default.
QCoro::Task<JellyfinLogin> JellyfinClient::signIn(HttpRequest request, bool byKey, QString typedUser) {
    const auto self = keep();
    // The answer names the user and their token: it must never answer a later sign-in from the cache.
    request.neverCache = true;
    const QByteArray body = co_await http_->data(std::move(request));
    const QJsonDocument doc = parsed(body);
    JellyfinLogin out;
    if (byKey) {
        const QJsonArray users = doc.array();
        // An empty array gives an empty object, so the missing id is caught by the one check
        // below.
        const QJsonObject first = users.isEmpty() ? QJsonObject() : users.first().toObject();
        const auto id = textOf(first.value(u"Id"));
        if (!doc.isArray() || !id)
            throw PlainError(QStringLiteral("That API key didn't work on this server"));
        out.userId = *id;
        out.user = textOf(first.value(u"Name")).value_or(QStringLiteral("Jellyfin user"));
        out.serverId = textOf(first.value(u"ServerId")).value_or(QString());
        co_return out;
    }
    const QJsonObject answer = doc.object();
    const auto token = textOf(answer.value(u"AccessToken"));
    const QJsonValue user = answer.value(u"User");
    const auto userId = textOf(user.toObject().value(u"Id"));
    // toObject() turns a wrong type into an empty object, so the fields can be read first and
    // everything judged here at once.
    if (!doc.isObject() || !token || !user.isObject() || !userId)
        throw PlainError(QStringLiteral("Jellyfin didn't accept that sign-in"));
    out.token = *token;
    out.userId = *userId;
    out.user = textOf(user.toObject().value(u"Name")).value_or(typedUser);
    out.serverId = textOf(answer.value(u"ServerId")).value_or(QString());
    co_return out;
}

QCoro::Task<JellyfinLogin> JellyfinClient::login(QString user, QString password) {
    const auto self = keep();
    // The empty token keeps the one already held by this client, if any, out of the sign-in
    // request.
    HttpRequest r = request(url(QStringLiteral("/Users/AuthenticateByName")), "POST", QString());
    r.setHeader("Content-Type", "application/json");
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("Username"), user}, {QStringLiteral("Pw"), password}})
                 .toJson(QJsonDocument::Compact);
    co_return co_await signIn(std::move(r), false, user);
}

QCoro::Task<JellyfinLogin> JellyfinClient::loginWithKey(QString key) {
    const auto self = keep();
    // The key travels as the request's token, and listing the users is what proves it works. The
    // answer does not carry it back, hence the assignment that follows.
    JellyfinLogin out = co_await signIn(request(url(QStringLiteral("/Users")), "GET", key), true, QString());
    out.token = key;
    co_return out;
}

// Needs no sign-in. An address that cannot be joined counts as not reachable, where url() would
// throw.
QCoro::Task<bool> JellyfinClient::probe() {
    const auto self = keep();
    const std::optional<QUrl> u = ServerAddress::joined(server_.url, QStringLiteral("/System/Info/Public"));
    if (!u)
        co_return false;
    HttpRequest r = request(*u, "GET", QString());
    // A kept answer would report a server as reachable after it has gone.
    r.neverCache = true;
    co_return co_await http_->ok(std::move(r));
}

// The views decide which sections exist; the folders only add paths to them. A failure of both
// view requests therefore fails the call, while a failed folder request leaves the paths empty.
QCoro::Task<QList<MusicSection>> JellyfinClient::musicSections() {
    const auto self = keep();
    // Query lists are built outside co_await: g++ 12 cannot keep an initializer list's array in a frame.
    Query byUser{{QStringLiteral("userId"), server_.userId}};
    std::optional<JList> byView = co_await attempt(get(QStringLiteral("/UserViews"), std::move(byUser)));
    // Older servers only know the per-user path; a cancel is no reason to try it.
    JList views;
    if (byView)
        views = std::move(*byView);
    else
        views = co_await get(
            QStringLiteral("/Users/") + ServerAddress::segment(server_.userId) + QStringLiteral("/Views"), Query());

    QHash<QString, QStringList> locations;
    // Sections without folder paths are still sections. The server shows its folders to administrators
    // only: an ordinary user is not sent to be refused.
    co_await learnRights();
    std::optional<QByteArray> folders;
    // Only a known "no" skips the request. When the rights could not be learned (-1) it is still
    // sent, and a refusal is absorbed by attempt().
    if (administrator_.load() != 0)
        folders = co_await attempt(http_->data(request(url(QStringLiteral("/Library/VirtualFolders")), "GET")));
    if (folders) {
        // An answer that is not a JSON array reads as an empty one and adds no paths.
        for (const JFolder &f : lenient::list<JFolder>(QJsonDocument::fromJson(*folders).array()))
            locations.insert(f.id, f.locations);
    }

    QList<MusicSection> out;
    for (const JItem &v : views.items) {
        // Views of another kind, or of none, are dropped. The folder's item id is matched with the
        // view's id; without a match the list of paths is empty.
        if (v.collectionType == QLatin1String("music"))
            out.push_back(MusicSection{v.id, v.name, locations.value(v.id)});
    }
    co_return out;
}

// Fills administrator_: -1 is not yet known, 0 no, 1 yes. Once known it is not asked again by this
// client. Each failure on the way leaves -1, so a later call tries again.
QCoro::Task<> JellyfinClient::learnRights() {
    const auto self = keep();
    if (administrator_.load() != -1 || server_.token.isEmpty())
        co_return;
    std::optional<QUrl> address;
    try {
        address = url(QStringLiteral("/Users/") + ServerAddress::segment(server_.userId));
    } catch (const AppError &) {
        // Not knowing the rights is no error for the caller, so a bad address ends quietly here.
        co_return;
    }
    HttpRequest r = request(*address, "GET");
    r.neverCache = true; // rights change on the server; an old answer must not grant them
    const std::optional<QByteArray> body = co_await attempt(http_->data(std::move(r)));
    if (!body)
        co_return;
    const QJsonValue admin =
        QJsonDocument::fromJson(*body).object().value(u"Policy").toObject().value(u"IsAdministrator");
    // A missing step in the chain above ends in an undefined value, which is no bool and must not
    // be taken for "no".
    if (admin.isBool())
        administrator_ = admin.toBool() ? 1 : 0;
}

// Edits under the same key share one lock and go through it in turn; edits under different keys do
// not wait for each other.
QCoro::Task<> JellyfinClient::serialised(QString key, std::function<QCoro::Task<>()> edit) {
    const auto self = keep();
    std::shared_ptr<AsyncLock> lock;
    {
        // Guards the table only and is released before the wait below: a mutex held across a
        // suspension would block other threads for the length of an edit.
        std::lock_guard g(editLocksMutex_);
        std::shared_ptr<AsyncLock> &slot = editLocks_[key];
        if (!slot)
            slot = std::make_shared<AsyncLock>();
        // Copied out because `slot` refers into the table, which another call may change once the
        // mutex is free.
        lock = slot;
    }
    co_await lock->run(std::move(edit));
}
