// Plex account sign-in: the calls that go to the account service rather than to this server.
#include "Core/Http.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Plex/PlexAccountService.h"
#include "Plex/PlexClientInfo.h"
#include "Plex/PlexServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The account service's address for `pathAndQuery`; a base that cannot take it fails like a bad address.
QUrl accountUrl(const QString &pathAndQuery) {
    // The paths passed in start with "/", so the base loses its trailing one first; otherwise the
    // result would hold "//api/v2/user". Strict mode leaves a malformed address invalid instead of
    // repairing it.
    const QUrl base = PlexAccountService::base();
    const QUrl u(base.toString(QUrl::StripTrailingSlash) + pathAndQuery, QUrl::StrictMode);
    // A text without a host can still parse as a valid relative URL, so validity alone is not
    // enough.
    if (!base.isValid() || base.host().isEmpty() || !u.isValid())
        throw PlainError(QStringLiteral("Bad Plex account address"));
    return u;
}

// Accepts an object or an array at the top level; the callers check which one they got. An empty
// body is a parse error and throws too.
QJsonDocument parsed(const QByteArray &body) {
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw PlainError(QStringLiteral("The Plex account service's answer could not be read."));
    return doc;
}

// T needs a static fromJson that takes a QJsonObject and returns std::optional<T>. An array, or an
// object that fromJson turns down, ends in the same error as broken JSON.
template <typename T>
T decoded(const QByteArray &body) {
    const QJsonDocument doc = parsed(body);
    std::optional<T> record = doc.isObject() ? T::fromJson(doc.object()) : std::nullopt;
    if (!record)
        throw PlainError(QStringLiteral("The Plex account service's answer could not be read."));
    return std::move(*record);
}

// "server" among the comma-separated roles, exactly as written.
bool providesServer(const QString &provides) {
    // Roles are neither trimmed nor case-folded: "client,server" matches, "client, server" does
    // not.
    const QStringList roles = provides.split(u',', Qt::SkipEmptyParts);
    return roles.contains(QStringLiteral("server"));
}

} // namespace

// Answers of the account service carry tokens: never into the offline cache.
HttpRequest PlexServer::accountRequest(const QString &pathAndQuery, const QByteArray &method) const {
    // The token is not set here: user() and resources() add their own header to the returned
    // request.
    HttpRequest r = request(accountUrl(pathAndQuery), false, method);
    r.neverCache = true;
    return r;
}

QCoro::Task<PlexPin> PlexServer::newPin(bool strong) {
    const auto alive = keep();
    HttpRequest r = accountRequest(
        strong ? QStringLiteral("/api/v2/pins?strong=true") : QStringLiteral("/api/v2/pins?strong=false"), "POST");
    r.body = QByteArray(""); // zero bytes, sent with a length
    const QByteArray body = co_await http_->data(std::move(r));
    co_return decoded<PlexPin>(body);
}

QCoro::Task<PlexPin> PlexServer::createPin() { return newPin(false); }

QCoro::Task<PlexPin> PlexServer::createStrongPin() { return newPin(true); }

// Asks once and returns the pin as it stands; repeating the question is up to the caller.
QCoro::Task<PlexPin> PlexServer::checkPin(qint64 id) {
    const auto alive = keep();
    const QByteArray body =
        co_await http_->data(accountRequest(QStringLiteral("/api/v2/pins/") + QString::number(id), "GET"));
    co_return decoded<PlexPin>(body);
}

std::optional<QUrl> PlexServer::authUrl(const QString &code) const {
    QUrl page = PlexAccountService::signInPage();
    if (!page.isValid() || page.host().isEmpty())
        return std::nullopt;
    // Letters, digits and "-._~" stay; everything else is percent-encoded.
    auto enc = [](const QString &v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); };
    // The parameters sit behind "#", so a browser does not send them in the page request; the page
    // itself reads them. The brackets are written as %5B and %5D already because strict mode
    // repairs nothing, and a code "a+b" goes in as "a%2Bb".
    page.setFragment(QStringLiteral("?clientID=") + enc(settings_->clientId()) + QStringLiteral("&code=") + enc(code) +
                         QStringLiteral("&context%5Bdevice%5D%5Bproduct%5D=") + enc(PlexClientInfo::product),
                     QUrl::StrictMode);
    if (!page.isValid())
        return std::nullopt;
    return page;
}

// The token comes from the caller, not from server_.token, so the answer concerns the account that
// token belongs to.
QCoro::Task<PlexUser> PlexServer::user(QString token) {
    const auto alive = keep();
    HttpRequest r = accountRequest(QStringLiteral("/api/v2/user"), "GET");
    r.setHeader("X-Plex-Token", token.toUtf8());
    const QByteArray body = co_await http_->data(std::move(r));
    co_return decoded<PlexUser>(body);
}

QCoro::Task<QList<PlexResource>> PlexServer::resources(QString token) {
    const auto alive = keep();
    HttpRequest r = accountRequest(QStringLiteral("/api/v2/resources?includeHttps=1&includeRelay=1"), "GET");
    r.setHeader("X-Plex-Token", token.toUtf8());
    const QByteArray body = co_await http_->data(std::move(r));
    // This answer is a bare array, which decoded() would reject, so the shape is checked here.
    const QJsonDocument doc = parsed(body);
    if (!doc.isArray())
        throw PlainError(QStringLiteral("The Plex account service's answer could not be read."));
    QList<PlexResource> out;
    // The inner r hides the request above, which has already been moved from. Kept resources stay
    // in the order of the answer, and an account without servers gives an empty list.
    for (PlexResource &r : lenient::list<PlexResource>(doc.array()))
        if (providesServer(r.provides))
            out.push_back(std::move(r));
    co_return out;
}
