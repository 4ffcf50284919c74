/*
 * Probes the addresses of Plex servers and writes the ones that answer into the stored server
 * list. reroute() walks the stored servers one by one and turns to the account when the known
 * addresses are not enough; syncAccount() starts from the account's servers, checks them in
 * parallel through reach() and merges each hit into the list. Both wait on the network between
 * reading and writing, so their changes go through ServerList callbacks that work on the current
 * records rather than on earlier copies.
 */
#include "Plex/AddressRechoice.h"

#include "Core/Log.h"
#include "Core/Settings.h"
#include "Plex/PlexServer.h"
#include "Plex/ServerAddress.h"
#include "Plex/ServerList.h"

#include <vector>

namespace {

const QString rechoiceTag = QStringLiteral("plex");
constexpr double probeTimeout = 4;

using ServerAddress::trimmed;

// A server record that serves only the account calls and the probes.
std::shared_ptr<PlexServer> prober(Http *http, Settings *settings) {
    MediaServer empty;
    empty.kind = MediaServer::Kind::plex;
    return std::make_shared<PlexServer>(http, settings, empty);
}

// Joins the titles in the order of `keys`, not of `secs`; a key without a matching section is left
// out.
QString joinedTitles(const QStringList &keys, const QList<MusicSection> &secs) {
    QStringList titles;
    for (const QString &key : keys)
        for (const MusicSection &s : secs)
            if (s.key == key) {
                titles << s.title;
                break;
            }
    return titles.join(QStringLiteral(" + "));
}

} // namespace

QCoro::Task<bool> AddressRechoice::reroute(QString reason) {
    // This copy keeps the flags alive if the owner is destroyed during a wait.
    const std::shared_ptr<State> state = state_;
    // Setting and testing the flag in one step means a second call sees true and leaves without
    // touching the first run's flag, since Done is not yet constructed.
    if (state->rerouting.exchange(true))
        co_return false;
    // Cleared on every way out, a thrown error included.
    struct Done {
        State &state;
        ~Done() { state.rerouting = false; }
    } done{*state};

    // Everything needed from the owner is fetched before the first wait; after it only locals are
    // used, because the object may be gone.
    Settings *const settings = servers_.settings();
    const std::shared_ptr<PlexServer> probe = prober(servers_.http(), settings);
    bool changed = false;
    for (const MediaServer &stored : ServerList::servers(*settings)) {
        if (stored.kind != MediaServer::Kind::plex || stored.token.isEmpty())
            continue;
        QStringList candidates = stored.connections.value_or(QStringList());
        const QString current = trimmed(stored.url);
        // The address in use is a candidate even when the connection list lacks it, and the only
        // one when no list was ever stored.
        if (!candidates.contains(current))
            candidates << current;
        std::optional<QString> found = co_await probe->firstAlive(candidates, stored.machineId, probeTimeout);
        if (state->gone)
            co_return false;

        std::optional<QStringList> fresh;
        // The account is asked when nothing answered or no connection list is stored, and only for
        // a record with a machine id, since that id is what picks the server out of the account's
        // list.
        if ((!found || !stored.connections) && !stored.machineId.isEmpty()) {
            QList<PlexResource> listed;
            try {
                listed = co_await probe->resources(stored.token);
            } catch (...) {
                // The account gives nothing this time; the probe's answer stands.
            }
            if (state->gone)
                co_return false;
            for (const PlexResource &r : listed)
                if (r.clientIdentifier == stored.machineId) {
                    fresh = PlexServer::ranked(r);
                    break;
                }
            // A second probe is needed only if the first found nothing; otherwise the fresh list
            // is just stored and the address already found is kept.
            if (fresh && !found)
                found = co_await probe->firstAlive(*fresh, stored.machineId, probeTimeout);
            if (state->gone)
                co_return false;
        }
        // Either result alone is worth storing: fresh connections are saved even if none of them
        // answered, and the address then stays as it was.
        if (!found && !fresh)
            continue;

        // Applied to the record as stored now, by id: a server removed meanwhile stays removed, and one
        // whose kind, token or identity changed (a new sign-in) is left to that writer.
        QString label, from, to;
        bool moved = false;
        ServerList::update(*settings, stored.id, [&](MediaServer &now) {
            // `stored` is the copy from before the waits, so this comparison detects a record that
            // was changed in the meantime.
            if (now.kind != stored.kind || now.token != stored.token || now.machineId != stored.machineId)
                return false;
            if (found && now.url != *found) {
                moved = true;
                label = now.label();
                from = trimmed(now.url);
                to = trimmed(*found);
                now.url = *found;
            }
            if (fresh)
                now.connections = *fresh;
            return true;
        });
        // A refreshed connection list alone does not count as a change; only a new address is
        // logged and makes the result true.
        if (moved) {
            Log::i(rechoiceTag,
                   label + QStringLiteral(" (") + reason + QStringLiteral("): ") + from + QStringLiteral(" -> ") + to);
            changed = true;
        }
    }
    co_return changed;
}

// Parameters are taken by value because they must survive the waits. servers_ is read after the
// probe, so the AddressRechoice has to outlive this call.
QCoro::Task<std::optional<AddressRechoice::Hit>> AddressRechoice::reach(std::shared_ptr<PlexServer> probe,
                                                                        PlexResource res, QString accountToken) const {
    // A server's own access token goes before the account's; syncAccount() makes the same choice
    // when it stores the record.
    const QString token = res.accessToken.isEmpty() ? accountToken : res.accessToken;
    const std::optional<QString> url =
        co_await probe->firstAlive(PlexServer::ranked(res), res.clientIdentifier, probeTimeout);
    if (!url)
        co_return std::nullopt;
    MediaServer temp;
    temp.kind = MediaServer::Kind::plex;
    temp.name = res.name;
    temp.url = *url;
    temp.token = token;
    temp.machineId = res.clientIdentifier;
    QList<MusicSection> secs;
    if (const ServerSet::Source client = servers_.make(temp)) {
        try {
            secs = co_await client->musicSections();
        } catch (...) {
            // Sections that cannot be read leave a stored choice as it is.
        }
    }
    // An empty section list still makes a hit: the server answered, so its address and token get
    // stored.
    co_return Hit{std::move(res), *url, std::move(secs)};
}

QCoro::Task<AddressRechoice::Synced> AddressRechoice::syncAccount(QString token) {
    Settings *const settings = servers_.settings();
    const std::shared_ptr<PlexServer> probe = prober(servers_.http(), settings);
    QString name = QStringLiteral("Plex user");
    try {
        const PlexUser user = co_await probe->user(token);
        if (user.title)
            name = *user.title;
        else if (user.username)
            name = *user.username;
    } catch (...) {
        // Named generically.
    }
    // Outside any try block, so a failure here ends the sync before the store is touched.
    const QList<PlexResource> resources = co_await probe->resources(token);

    // Every server is probed at once; awaiting them in list order keeps the account's order.
    std::vector<QCoro::Task<std::optional<Hit>>> children;
    children.reserve(size_t(resources.size()));
    for (const PlexResource &res : resources)
        children.push_back(reach(probe, res, token));
    QList<Hit> hits;
    for (auto &child : children)
        if (std::optional<Hit> hit = co_await std::move(child))
            hits.push_back(std::move(*hit));

    for (const Hit &hit : hits) {
        // One step of the store per server: the match, the merge and the save see the list as it is now.
        ServerList::modify(*settings, [&](QList<MediaServer> &list) {
            auto plex = [](const MediaServer &s) { return s.kind == MediaServer::Kind::plex; };
            auto it = std::find_if(list.begin(), list.end(), [&](const MediaServer &s) {
                return plex(s) && !s.machineId.isEmpty() && s.machineId == hit.res.clientIdentifier;
            });
            // A record without a machine id is matched by address instead, and takes on the id
            // below, so the next sync finds it by id. A record that has a different id is never
            // matched by address.
            if (it == list.end())
                it = std::find_if(list.begin(), list.end(), [&](const MediaServer &s) {
                    return plex(s) && s.machineId.isEmpty() && trimmed(s.url) == trimmed(hit.url);
                });
            const bool isNew = it == list.end();
            MediaServer record;
            if (isNew) {
                record.id = ServerList::nextServerId(list);
                record.kind = MediaServer::Kind::plex;
            } else {
                // Starting from the stored record preserves what is not overwritten below, such as
                // its id and its section choice.
                record = *it;
            }
            record.url = hit.url;
            record.connections = PlexServer::ranked(hit.res);
            record.token = hit.res.accessToken.isEmpty() ? token : hit.res.accessToken;
            record.machineId = hit.res.clientIdentifier;
            record.user = name;
            // A name already stored wins over the account's name for the server.
            if (isNew || record.name.isEmpty())
                record.name = hit.res.name;
            // A new server starts with all its sections chosen.
            if (isNew) {
                record.sections.clear();
                for (const MusicSection &s : hit.secs)
                    record.sections << s.key;
                record.sectionTitles = joinedTitles(record.sections, hit.secs);
            } else if (!hit.secs.isEmpty()) {
                // A known server keeps only chosen sections that still exist, and new ones are not
                // added: with 1 and 3 stored and the server listing 1 and 2, only 1 remains. The
                // titles are rebuilt to pick up renamed sections.
                QStringList kept;
                for (const QString &key : record.sections)
                    if (std::any_of(hit.secs.begin(), hit.secs.end(),
                                    [&](const MusicSection &s) { return s.key == key; }))
                        kept << key;
                record.sections = kept;
                record.sectionTitles = joinedTitles(kept, hit.secs);
            }
            // The list has not changed since the search, so `it` is still valid for writing back.
            if (isNew)
                list.push_back(record);
            else
                *it = record;
            return true;
        });
    }
    // With five account servers and three hits this returns 3 saved and 2 unreachable.
    co_return Synced{int(hits.size()), int(resources.size() - hits.size())};
}
