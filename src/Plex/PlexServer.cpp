/*
 * Builds requests to one Plex server, sends them through Http and turns the answers into
 * containers, song pages or music sections. A read goes from get() to fetch(), which checks the
 * token, forms the address and adds the headers, and then to decodedOnPool(). A write goes through
 * send(), which decodes in place and takes an unreadable answer as an empty container. The server
 * record is fixed at construction; the machine identifier can be filled in later and is read and
 * written under its own lock.
 */
#include "Plex/PlexServer.h"
#include "Core/Http.h"
#include "Core/HttpError.h"
#include "Core/NotSignedIn.h"
#include "Core/OnPool.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Core/Url.h"
#include "Plex/PlexClientInfo.h"
#include "Plex/PlexResponse.h"
#include "Plex/ServerAddress.h"

namespace {

bool blank(const QByteArray &body) {
    for (const char c : body)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

PlainError badAddress() { return PlainError(QStringLiteral("Bad Plex address")); }

MediaContainer containerOf(std::optional<PlexResponse> response) {
    if (!response)
        throw PlexServer::unreadable();
    return std::move(response->container);
}

} // namespace

PlainError PlexServer::unreadable() { return PlainError(QStringLiteral("The server's answer could not be read.")); }

PlexServer::PlexServer(Http *http, Settings *settings, MediaServer server)
    : PlexServer(http, settings, std::move(server), PlexClientInfo::deviceModel(), PlexClientInfo::osVersion()) {}

// The parameter is already moved from when machine_ is set, so the identifier comes from server_,
// which is declared, and so initialised, earlier. An empty model becomes the fallback, while an
// empty OS version is kept.
PlexServer::PlexServer(Http *http, Settings *settings, MediaServer server, QString model, QString osVersion)
    : http_(http), settings_(settings), server_(std::move(server)),
      model_(model.isEmpty() ? PlexClientInfo::fallbackModel : std::move(model)), osVersion_(std::move(osVersion)),
      machine_(server_.machineId) {}

// request() copies the request timeout into each request it builds, so a change leaves earlier
// requests as they were.
void PlexServer::setTimeouts(int requestMs, int decisionMs) {
    requestTimeoutMs_ = requestMs;
    decisionTimeoutMs_ = decisionMs;
}

// lock() gives null where shared_from_this() would throw, so an object that no shared_ptr owns can
// still make calls, but nothing then keeps it alive during them.
std::shared_ptr<PlexServer> PlexServer::keep() { return weak_from_this().lock(); }

QString PlexServer::segment(const QString &key) { return ServerAddress::segment(key); }

QString PlexServer::baseText() const { return ServerAddress::trimmed(server_.url); }

std::optional<QUrl> PlexServer::base() const { return ServerAddress::parse(server_.url); }

std::optional<QUrl> PlexServer::joined(const QString &path) const { return ServerAddress::joined(server_.url, path); }

QUrl PlexServer::url(const QString &path, const Query &query) const {
    const std::optional<QUrl> u = joined(path);
    if (!u)
        throw badAddress();
    return Url::with(*u, query);
}

HttpRequest PlexServer::request(const QUrl &url, bool withToken, const QByteArray &method) const {
    HttpRequest r(url, method);
    r.timeoutMs = requestTimeoutMs_;
    r.headers = {
        {"Accept", "application/json"},
        {"X-Plex-Product", PlexClientInfo::product.toUtf8()},
        {"X-Plex-Version", PlexClientInfo::version.toUtf8()},
        {"X-Plex-Client-Identifier", settings_->clientId().toUtf8()},
        {"X-Plex-Platform", PlexClientInfo::platform.toUtf8()},
        {"X-Plex-Platform-Version", osVersion_.toUtf8()},
        {"X-Plex-Device", model_.toUtf8()},
        {"X-Plex-Device-Name", PlexClientInfo::deviceName(model_).toUtf8()},
    };
    if (withToken && !server_.token.isEmpty())
        r.headers.append({"X-Plex-Token", server_.token.toUtf8()});
    return r;
}

MediaContainer PlexServer::decode(const QByteArray &body) const { return containerOf(PlexResponse::decode(body)); }

QCoro::Task<QByteArray> PlexServer::fetch(QString path, Query query, std::optional<qint64> start,
                                          std::optional<qint64> size) {
    const auto alive = keep();
    // Checked before the address is formed, so a missing token ends in NotSignedIn without a
    // request.
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r = request(url(path, query), true, "GET");
    if (start)
        r.headers.append({"X-Plex-Container-Start", QByteArray::number(*start)});
    if (size)
        r.headers.append({"X-Plex-Container-Size", QByteArray::number(*size)});
    // Kept offline when it would decode: an object, or blank.
    r.accept = [](const QByteArray &body) { return blank(body) || PlexResponse::root(body).has_value(); };
    co_return co_await http_->data(std::move(r));
}

std::optional<MediaContainer> PlexServer::readContainer(const QByteArray &body) {
    if (blank(body))
        return MediaContainer();
    std::optional<PlexResponse> response = PlexResponse::decode(body);
    if (!response)
        return std::nullopt;
    return std::move(response->container);
}

std::optional<TracksPage> PlexServer::readTracks(const QByteArray &body) {
    if (blank(body))
        return TracksPage();
    const std::optional<QJsonObject> root = PlexResponse::root(body);
    if (!root)
        return std::nullopt;
    // As readContainer() then PlexItem::toTrack(), without the items' other fields.
    const auto c = LenientObject::open(root->value(u"MediaContainer"));
    // An object without a readable container is an empty page, not a failure, just as
    // PlexResponse::fromJson() puts an empty container there.
    if (!c)
        return TracksPage();
    TracksPage page;
    // The page's own size counts only when no overall total is given: totalSize 5230 with size 100
    // gives 5230, size 100 alone gives 100.
    page.total = c->int64(u"totalSize").value_or(c->int64(u"size").value_or(0));
    page.tracks = lenient::list<Track>(c->value(u"Metadata"), &PlexItem::trackFromJson);
    return page;
}

QCoro::Task<MediaContainer> PlexServer::decodedOnPool(QByteArray body) {
    QCoro::Task<std::optional<MediaContainer>> decoding = onPool([body] { return readContainer(body); });
    std::optional<MediaContainer> c = co_await std::move(decoding);
    // readContainer() reports failure as an absent value; it becomes an exception only here, after
    // the pool work has ended.
    if (!c)
        throw unreadable();
    co_return std::move(*c);
}

QCoro::Task<MediaContainer> PlexServer::get(QString path, Query query, std::optional<qint64> start,
                                            std::optional<qint64> size) {
    const auto alive = keep();
    co_return co_await decodedOnPool(co_await fetch(std::move(path), std::move(query), start, size));
}

QCoro::Task<MediaContainer> PlexServer::send(QByteArray method, QString path, Query query) {
    const auto alive = keep();
    if (server_.token.isEmpty())
        throw NotSignedIn();
    HttpRequest r = request(url(path, query), true, method);
    // An empty body, not a missing one: some servers refuse a PUT or POST without a length.
    if (method != "DELETE")
        r.body = QByteArray("");
    const QByteArray body = co_await http_->data(std::move(r));
    // Anything that does not start like an object, such as an empty body or an HTML page, skips
    // the parser; text that starts with a brace but is broken JSON ends as an empty container
    // below.
    if (!QString::fromUtf8(body).trimmed().startsWith(u'{'))
        co_return MediaContainer();
    std::optional<PlexResponse> response = PlexResponse::decode(body);
    co_return response ? std::move(response->container) : MediaContainer();
}

QCoro::Task<QString> PlexServer::machineId() {
    const auto alive = keep();
    const QByteArray body = co_await http_->data(request(url(QStringLiteral("/identity")), false, "GET"));
    // Unlike get(), decode() does not let a blank body pass as an empty container: it throws
    // unreadable().
    const MediaContainer c = decode(body);
    if (!c.machineIdentifier)
        throw PlainError(QStringLiteral("Not a Plex server"));
    co_return *c.machineIdentifier;
}

QString PlexServer::machine() const {
    std::lock_guard g(machineLock_);
    return machine_;
}

QCoro::Task<QString> PlexServer::fetchMachine() {
    const QString id = co_await machineId();
    {
        // The lock is taken after the wait, never across it, so machine() is not blocked while the
        // request runs. When the request fails, machine_ keeps its value and the error goes to the
        // caller.
        std::lock_guard g(machineLock_);
        machine_ = id;
    }
    co_return id;
}

// Concurrent first uses share one identity request.
QCoro::Task<QString> PlexServer::knownMachine() {
    if (QString known = machine(); !known.isEmpty())
        co_return known;
    co_return co_await machineFetch_.run([this] { return fetchMachine(); });
}

QCoro::Task<QList<MusicSection>> PlexServer::musicSections() {
    const auto alive = keep();
    const MediaContainer c = co_await get(QStringLiteral("/library/sections"), {});
    QList<MusicSection> out;
    for (const PlexDirectory &d : c.directories) {
        // Only sections of type "artist" count as music; the others are dropped and the server's
        // order is kept.
        if (d.type != u"artist")
            continue;
        MusicSection s{d.key, d.title, {}};
        for (const PlexLocation &l : d.locations)
            s.locations << l.path;
        out << s;
    }
    co_return out;
}
