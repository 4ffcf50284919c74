/*
 * Signs in to a Plex account through a web page, has its servers synced and shows the music
 * libraries of each signed-in server as switches. A sign-in runs from signInTask() into syncTask()
 * and then loadTask(); refresh() joins at syncTask() with the stored token. Library lists are kept
 * by server id in libs_, and rebuild() makes the rows from them and the stored servers. Two
 * counters retire outdated work after a wait: gen_ for sign-ins and syncs, loadGen_ for passes
 * over the libraries.
 */
#include "UI/Settings/ServersModel.h"
#include "Core/AppError.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Plex/MediaSource.h"
#include "Plex/PlexClient.h"
#include "Plex/PlexServer.h"
#include "Plex/ServerList.h"
#include "UI/Settings/ServerListModel.h"
#include "UI/Settings/SettingsText.h"

#include <QPointer>
#include <chrono>
#include <utility>

QList<int> LibraryRow::changedRoles(const LibraryRow &a, const LibraryRow &b) {
    QList<int> roles;
    if (a.header != b.header)
        roles << ServersModel::HeaderRole;
    if (a.color != b.color)
        roles << ServersModel::ColorRole;
    if (a.title != b.title)
        roles << ServersModel::TitleRole;
    if (a.on != b.on)
        roles << ServersModel::OnRole;
    if (a.opens != b.opens)
        roles << ServersModel::OpensRole;
    return roles;
}

ServersModel::ServersModel(QObject *parent) : ServersModel(SettingsDeps::fromApp(), parent) {}

ServersModel::ServersModel(SettingsDeps deps, QObject *parent) : RowsModel(parent), d_(std::move(deps)) {
    if (d_.settings) {
        connect(d_.settings, &Settings::serversJsonChanged, this, [this] {
            // Rows are rebuilt first, so a new server shows at once and its libraries follow when
            // read. Before the first load() nothing is fetched here.
            rebuild();
            emit storeChanged();
            // A server signed in elsewhere (the editor) while the page is open: its libraries are read too.
            if (asked_ && !closed_)
                load();
        });
        connect(d_.settings, &Settings::plexAccountTokenChanged, this, &ServersModel::storeChanged);
    }
    rebuild();
}

ServersModel::~ServersModel() {
    closed_ = true;
    tasks_.cancel(); // a sign-in waiting for its next check unwinds now, while this is whole
}

void ServersModel::close() {
    closed_ = true;
    // Retires a sign-in or sync waiting for a reply, which the cancel of the sleeps below doesn't
    // reach.
    ++gen_;
    tasks_.cancel();
}

bool ServersModel::accountSignedIn() const { return d_.settings && !d_.settings->plexAccountToken().isEmpty(); }

// Counts every stored server, including those without a token, which rebuild() leaves out of the
// rows.
QString ServersModel::serverCount() const {
    const auto n = d_.settings ? ServerList::servers(*d_.settings).size() : 0;
    return n == 0 ? QStringLiteral("None") : QString::number(n);
}

void ServersModel::setState(bool busy, std::optional<QString> status) {
    if (busy_ == busy && status_ == status)
        return;
    busy_ = busy;
    status_ = std::move(status);
    emit stateChanged();
}

// Avoids a doubled word by looking at the label's last word, ignoring case: "Home" becomes "Home
// Libraries", while "Music Library" stays as it is.
QString ServersModel::headerFor(const QString &label) {
    const QString last = label.trimmed().section(u' ', -1);
    if (last.compare(QLatin1String("Library"), Qt::CaseInsensitive) == 0 ||
        last.compare(QLatin1String("Libraries"), Qt::CaseInsensitive) == 0)
        return label;
    return label + QStringLiteral(" Libraries");
}

void ServersModel::rebuild() {
    QList<LibraryRow> next;
    const QList<MediaServer> servers = d_.settings ? ServerList::servers(*d_.settings) : QList<MediaServer>();
    for (const MediaServer &s : servers) {
        if (s.token.isEmpty())
            continue;
        LibraryRow base;
        base.serverId = s.id;
        base.header = headerFor(s.label());
        base.color = ServerListModel::kindColor(s.kind == MediaServer::Kind::jellyfin);
        base.opens = true;
        const auto found = libs_.constFind(s.id);
        // Not read yet: one row in the default shape holds the server's place until loadTask()
        // fills libs_.
        if (found == libs_.constEnd()) {
            next << base;
            continue;
        }
        // An empty list means the read found nothing, failed or had no client; all three show the
        // same row.
        if (found->isEmpty()) {
            base.shape = LibraryRow::Empty;
            next << base;
            continue;
        }
        for (const MusicSection &section : *found) {
            LibraryRow r = base;
            r.opens = base.opens;
            r.shape = LibraryRow::Library;
            r.key = section.key;
            r.title = section.title;
            r.on = s.sections.contains(section.key);
            next << r;
            // Only a server's first row opens its group: three libraries give true, false, false.
            base.opens = false;
        }
    }
    setRows(std::move(next));
}

void ServersModel::load() {
    asked_ = true;
    if (loading_) {
        loadAgain_ = true; // servers added meanwhile are read after this pass
        return;
    }
    loadTask(loadGen_, false);
}

// Reads libraries one server at a time and rebuilds after each, so they appear as they arrive.
// With `all` false, servers already in libs_ are skipped; with true, each signed-in server is
// asked again.
QCoro::Task<> ServersModel::loadTask(quint64 gen, bool all) {
    QPointer<ServersModel> self(this);
    loading_ = true;
    const QList<MediaServer> servers = d_.settings ? ServerList::servers(*d_.settings) : QList<MediaServer>();
    for (const MediaServer &s : servers) {
        if (s.token.isEmpty() || (!all && libs_.contains(s.id)))
            continue;
        QList<MusicSection> found;
        if (auto client = d_.client(s)) {
            try {
                auto reading = client->musicSections();
                found = co_await std::move(reading);
            } catch (const AppError &) {
                found.clear(); // shown as "No music libraries"
            }
        }
        // A pass overtaken by a newer one leaves without clearing loading_, because the flag now
        // belongs to the newer pass.
        if (!self || self->closed_ || self->loadGen_ != gen)
            co_return;
        // An empty result is kept too, so a later load() doesn't ask this server again; a sync
        // does.
        libs_.insert(s.id, found);
        rebuild();
    }
    loading_ = false;
    // The request is cleared before the new pass starts, so several calls during one pass lead to
    // a single further pass.
    if (std::exchange(loadAgain_, false))
        load();
}

void ServersModel::signIn() {
    // Raising the generation retires an earlier sign-in or sync still under way.
    const quint64 gen = ++gen_;
    setState(true, QStringLiteral("Waiting for ") + accountHost() + QStringLiteral("\u2026"));
    signInTask(gen);
}

QCoro::Task<> ServersModel::signInTask(quint64 gen) {
    QPointer<ServersModel> self(this);
    auto account = d_.plexServer(SettingsDeps::plexAt({}));
    try {
        if (!account)
            throw PlainError(QStringLiteral("No Plex client"));
        auto creating = account->createStrongPin();
        const PlexPin pin = co_await std::move(creating);
        if (!self || !self->live(gen))
            co_return;
        const qint64 answeredMs = self->d_.nowMs();
        // The deadline counts from the moment the answer arrived, on the same clock the loop
        // reads.
        const qint64 deadlineMs = answeredMs + pin.lifetimeMs(answeredMs);
        const std::optional<QUrl> page = account->authUrl(pin.code);
        if (!page)
            throw PlainError(QStringLiteral("Bad address"));
        d_.openUrl(*page);
        const int pollMs = d_.pollMs;
        for (;;) {
            co_await self->tasks_.sleep(std::chrono::milliseconds(pollMs)); // CancelledError once the page goes
            if (!self || !self->live(gen))
                co_return; // the page went away or another sign-in began: nothing more is sent
            if (self->d_.nowMs() >= deadlineMs)
                break; // the PIN's own lifetime is over
            std::optional<QString> token;
            try {
                auto checking = account->checkPin(pin.id);
                token = (co_await std::move(checking)).authToken;
            } catch (const AppError &) {
                // counts as a check without a token
            }
            // The check itself takes time, so the page may have closed or a new sign-in begun
            // before its reply; a token arriving then is dropped.
            if (!self || !self->live(gen))
                co_return;
            if (token && !token->isEmpty()) {
                co_await self->syncTask(*token, gen);
                co_return;
            }
        }
        // Reached only by the break above, when the PIN ran out before a token came.
        self->setState(false, QStringLiteral("Sign-in timed out."));
    } catch (const AppError &e) {
        if (self && self->live(gen))
            self->setState(false, QStringLiteral("Sign-in failed: ") + e.message());
    }
}

void ServersModel::refresh() { refreshWith(d_.settings ? d_.settings->plexAccountToken() : QString()); }

void ServersModel::refreshWith(const QString &token) {
    setState(true, QStringLiteral("Finding servers\u2026"));
    // Uses the current generation without raising it, so a later signIn() or close() still retires
    // this sync.
    syncTask(token, gen_);
}

QCoro::Task<> ServersModel::syncTask(QString token, quint64 gen) {
    QPointer<ServersModel> self(this);
    // Needed when coming from signInTask(), whose status still says it is waiting; after
    // refreshWith() the state is already the same and setState() emits nothing.
    setState(true, QStringLiteral("Finding servers\u2026"));
    PlexClient::Synced synced;
    try {
        if (!d_.plex)
            throw PlainError(QStringLiteral("No Plex client"));
        auto syncing = d_.plex->syncAccount(token);
        synced = co_await std::move(syncing);
    } catch (const AppError &e) {
        if (self && self->live(gen))
            self->setState(false, QStringLiteral("Sync failed: ") + e.message());
        co_return;
    }
    if (!self || !self->live(gen))
        co_return;
    // Stored only now: a token whose servers could not be read is never kept.
    d_.settings->setPlexAccountToken(token);
    // The old lists are dropped, so each signed-in server falls back to its placeholder row until
    // the pass below reads it.
    libs_.clear();
    rebuild();
    setState(true, SettingsText::syncText(synced.saved, synced.unreachable));
    // Retires a pass already running, whose remaining answers would otherwise mix with this one's.
    const quint64 pass = ++loadGen_;
    co_await loadTask(pass, true);
    // Keeps the sync result on the page and only ends the busy state.
    if (self && self->live(gen))
        self->setState(false, self->status_);
}

// Keeps the order in which libraries were switched on and adds no key twice. The titles follow
// that order: keys "5" (Live) and "2" (Music) give "Live + Music". A key not found in `all` adds
// no title.
void ServersModel::switchSection(MediaServer &server, const QString &key, bool on, const QList<MusicSection> &all) {
    if (on) {
        if (!server.sections.contains(key))
            server.sections << key;
    } else {
        server.sections.removeAll(key);
    }
    QStringList titles;
    for (const QString &k : server.sections)
        for (const MusicSection &s : all)
            if (s.key == k) {
                titles << s.title;
                break;
            }
    server.sectionTitles = titles.join(QStringLiteral(" + "));
}

void ServersModel::set(const QString &serverId, const QString &key, bool on) {
    if (!d_.settings)
        return;
    const QList<MusicSection> all = libs_.value(serverId);
    // Only this server's libraries, on the record as stored now: an address chosen meanwhile stays.
    ServerList::update(*d_.settings, serverId, [&](MediaServer &s) {
        const QStringList before = s.sections;
        const QString titles = s.sectionTitles;
        switchSection(s, key, on, all);
        // Reports whether the record differs. Titles are compared as well, so a library renamed on
        // the server counts as a change even when the keys are the same.
        return s.sections != before || s.sectionTitles != titles;
    });
    rebuild(); // a refused change puts the switch back
}

QVariant ServersModel::data(const QModelIndex &index, int role) const {
    const LibraryRow *r = at(index);
    if (!r)
        return {};
    switch (role) {
    case ServerIdRole:
        return r->serverId;
    case HeaderRole:
        return r->header;
    case ColorRole:
        return r->color;
    case ShapeRole:
        // Passed as a plain int, which QML can compare without knowing the enum type.
        return int(r->shape);
    case KeyRole:
        return r->key;
    case TitleRole:
        return r->title;
    case OnRole:
        return r->on;
    case OpensRole:
        return r->opens;
    default:
        return {};
    }
}

QHash<int, QByteArray> ServersModel::roleNames() const {
    return {{ServerIdRole, "serverId"}, {HeaderRole, "header"}, {ColorRole, "tint"}, {ShapeRole, "shape"},
            {KeyRole, "key"},           {TitleRole, "title"},   {OnRole, "on"},      {OpensRole, "opens"}};
}
