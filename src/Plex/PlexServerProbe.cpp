// Plex connection choice: ranking a server's addresses, probing them at once, testing one address.
#include "Core/CancelToken.h"
#include "Core/Http.h"
#include "Plex/PlexResponse.h"
#include "Plex/PlexServer.h"
#include "Plex/ServerAddress.h"

#include <QTimer>
#include <cmath>
#include <vector>

namespace {

using ServerAddress::trimmed;

int preference(const PlexResource::Connection &c) {
    if (c.relay)
        return 2;
    return c.local ? 0 : 1;
}

int toMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 1;
    return seconds >= 3600 ? 3600 * 1000 : std::max(1, int(std::lround(seconds * 1000)));
}

} // namespace

QStringList PlexServer::ranked(const PlexResource &resource) {
    QList<PlexResource::Connection> kept;
    for (const PlexResource::Connection &c : resource.connections)
        if (!c.uri.isEmpty())
            kept.push_back(c);
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto &a, const auto &b) { return preference(a) < preference(b); });
    QStringList out;
    for (const PlexResource::Connection &c : kept)
        out.push_back(trimmed(c.uri));
    return out;
}

// "/identity" needs no token, and an address whose server is not yet known to be the expected one must
// not see it: probes send none, and only the expected machine identifier counts as alive.
QCoro::Task<bool> PlexServer::identifies(QString url, QString machineId, int timeoutMs) {
    const auto alive = keep();
    const QUrl address(url + QStringLiteral("/identity"), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (machineId.isEmpty() || !address.isValid() || address.host().isEmpty() ||
        (scheme != u"http" && scheme != u"https"))
        co_return false;
    HttpRequest r = request(address, false, "GET");
    r.timeoutMs = timeoutMs;
    r.neverCache = true;
    // The idle time-out alone lets a server that trickles bytes run on: the whole probe is bounded too.
    QObject guard;
    QTimer::singleShot(timeoutMs, &guard, [cancel = r.cancel] { cancel.cancel(); });
    try {
        const HttpResponse answer = co_await http_->session(std::move(r));
        if (answer.status != 200)
            co_return false;
        const std::optional<PlexResponse> response = PlexResponse::decode(answer.body);
        co_return response &&
            response->container.machineIdentifier && * response->container.machineIdentifier == machineId;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<std::optional<QString>> PlexServer::firstAlive(QStringList urls, QString machineId, double timeout) {
    const auto alive = keep();
    const int ms = toMs(timeout);
    for (QString &u : urls)
        u = trimmed(u);
    // Tasks start at once: every probe is under way before the first is awaited, and all are waited for.
    std::vector<QCoro::Task<bool>> probes;
    probes.reserve(size_t(urls.size()));
    for (const QString &u : urls)
        probes.push_back(identifies(u, machineId, ms));
    std::optional<QString> best;
    for (qsizetype i = 0; i < urls.size(); ++i)
        if (co_await std::move(probes[size_t(i)]) && !best)
            best = urls[i];
    co_return best;
}

QCoro::Task<bool> PlexServer::probe(QString url, QString token) {
    const auto alive = keep();
    const QUrl address(trimmed(url) + QStringLiteral("/library/sections"), QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty())
        co_return false;
    HttpRequest r = request(address, false, "GET");
    r.setHeader("X-Plex-Token", token.toUtf8());
    r.neverCache = true;
    co_return co_await http_->ok(std::move(r));
}
