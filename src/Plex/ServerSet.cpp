/*
 * Turns the stored server list into live clients and finds the client for a key. all() is the
 * centre: it compares the stored text with the one last built from and rebuilds the clients
 * through make() when they differ. sources, route and keys each work on the copy it returns, whose
 * shared pointers keep a client alive even if another thread rebuilds the set meanwhile.
 */
#include "Plex/ServerSet.h"

#include "Core/NotSignedIn.h"
#include "Core/Settings.h"
#include "Plex/JellyfinClient.h"
#include "Plex/PlexServer.h"
#include "Plex/TaggedKey.h"

namespace {

// Must keep the order and length of the set: routeKey answers with an index into these ids, which
// callers use on the set.
QStringList idsOf(const QList<ServerSet::Source> &set) {
    QStringList ids;
    ids.reserve(set.size());
    for (const ServerSet::Source &s : set)
        ids.push_back(s->server().id);
    return ids;
}

} // namespace

ServerSet::ServerSet(Http *http, Settings *settings, Maker maker)
    : http_(http), settings_(settings), maker_(std::move(maker)) {}

ServerSet::Source ServerSet::make(const MediaServer &server) const {
    if (maker_)
        return maker_(server);
    switch (server.kind) {
    case MediaServer::Kind::plex:
        return std::make_shared<PlexServer>(http_, settings_, server);
    case MediaServer::Kind::jellyfin:
        return std::make_shared<JellyfinClient>(http_, settings_, server, sessions_.of(server.id));
    }
    // Reached for a kind outside the cases above; all() leaves a null client out of the set.
    return nullptr;
}

QList<ServerSet::Source> ServerSet::all() const {
    // Read before the lock: the settings' own lock is only ever taken inside ours.
    const QString text = settings_->serversJson();
    // Declared before the guard so that it is destroyed after the unlock: replaced clients whose
    // last reference is here are then torn down without holding lock_.
    QList<Source> retired;
    std::lock_guard guard(lock_);
    if (text != builtFrom_) {
        const QList<MediaServer> servers = MediaServer::decodeList(text.toUtf8()).value_or(QList<MediaServer>());
        QList<Source> fresh;
        for (const MediaServer &server : servers) {
            if (server.token.isEmpty())
                continue;
            if (Source client = make(server))
                fresh.push_back(std::move(client));
        }
        retired.swap(built_);
        built_ = std::move(fresh);
        // Recorded even when the text did not decode, so the empty set is kept until the text
        // changes rather than decoded again on every call.
        builtFrom_ = text;
    }
    return built_;
}

QList<ServerSet::Source> ServerSet::sources() const {
    QList<Source> usable;
    for (const Source &s : all()) {
        if (s->server().ready())
            usable.push_back(s);
    }
    return usable;
}

// Searches all(), not sources(), so keys of a server with no switched-on section still route. With
// ids "" and "s1b4e28", "s1b4e28~55" goes to the second as "55", while "x~55" goes whole to the
// first.
std::optional<std::pair<ServerSet::Source, QString>> ServerSet::route(const QString &key) const {
    const QList<Source> set = all();
    const auto hit = routeKey(key, idsOf(set));
    if (!hit)
        return std::nullopt;
    return std::pair{set[hit->server], hit->local};
}

std::pair<ServerSet::Source, QString> ServerSet::routed(const QString &key) const {
    auto hit = route(key);
    if (!hit)
        throw NotSignedIn();
    return std::move(*hit);
}

QStringList ServerSet::keys(const QStringList &keys, const Source &source) const {
    // One set for the whole list: every key is routed as `route` would at this moment.
    const QList<Source> set = all();
    const QStringList ids = idsOf(set);
    QStringList local;
    for (const QString &key : keys) {
        const auto hit = routeKey(key, ids);
        // Compares clients, not server ids: a source held from before a rebuild matches nothing.
        if (hit && set[hit->server].get() == source.get())
            local.push_back(hit->local);
    }
    return local;
}
