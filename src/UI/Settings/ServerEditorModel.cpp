/*
 * Edits one server as a draft held in memory, which reaches the stored list only once it carries a
 * token. The ways to sign in (link code, pasted token, Jellyfin name or key) all end in finish(),
 * which may pick the library, stores the draft and reports success. Network steps are coroutines,
 * so the page can close or be destroyed while one waits; after a wait they test a QPointer and
 * alive() before touching members. pollGen_ tells which link code's polling is still current.
 */
#include "UI/Settings/ServerEditorModel.h"
#include "Core/AppError.h"
#include "Core/Settings.h"
#include "Plex/JellyfinClient.h"
#include "Plex/PlexServer.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Components/overlays/Overlays.h"
#include "UI/Settings/SettingsText.h"

#include <QPointer>
#include <chrono>

namespace {
const QString warn = QStringLiteral("exclamationmark.triangle");
const QString check = QStringLiteral("checkmark");
} // namespace

// Starts as a new Plex server so the draft is usable before QML assigns serverId; setServerId()
// then loads the wanted one.
ServerEditorModel::ServerEditorModel(QObject *parent) : QObject(parent), d_(SettingsDeps::fromApp()) {
    id_ = QStringLiteral("new-plex");
    reset();
}

ServerEditorModel::ServerEditorModel(SettingsDeps deps, const QString &id, QObject *parent)
    : QObject(parent), d_(std::move(deps)), id_(id) {
    reset();
}

ServerEditorModel::~ServerEditorModel() {
    // Set before the cancel, so whatever resumes during it already finds alive() false.
    closed_ = true;
    tasks_.cancel(); // a code's polling waiting for its next check unwinds now, while this is whole
}

// The cancel reaches only a poll asleep between checks. One waiting for a reply runs on until the
// reply comes, then stops at its alive() test. closed_ is never set back, so a closed editor stays
// closed.
void ServerEditorModel::close() {
    closed_ = true;
    ++pollGen_;
    tasks_.cancel();
}

void ServerEditorModel::setServerId(const QString &id) {
    if (id == id_)
        return;
    id_ = id;
    reset();
}

// Loads the stored server whose id matches id_. An id that matches nothing gives a blank draft
// with the next free server id: "new-jellyfin" makes it a Jellyfin server, anything else a Plex
// one. From then on draft_.id and id_ differ, and the store knows the server by draft_.id.
void ServerEditorModel::reset() {
    const QList<MediaServer> saved = d_.settings ? ServerList::servers(*d_.settings) : QList<MediaServer>();
    draft_ = MediaServer();
    bool found = false;
    for (const MediaServer &s : saved)
        if (s.id == id_) {
            draft_ = s;
            found = true;
            break;
        }
    if (!found) {
        draft_.id = ServerList::nextServerId(saved);
        draft_.kind = id_ == QLatin1String("new-jellyfin") ? MediaServer::Kind::jellyfin : MediaServer::Kind::plex;
    }
    manual_.clear();
    user_.clear();
    password_.clear();
    signError_.reset();
    // Comes last because it also emits changed(), which announces all the fields reset above, and
    // it stops the polling of a code fetched for the previous server.
    setPin(0, std::nullopt);
}

// Writes the whole draft, not just the field that changed. Without a token it does nothing, so
// edits to a server not signed in live only in this object.
void ServerEditorModel::persist() {
    if (!draft_.token.isEmpty() && d_.settings)
        ServerList::save(*d_.settings, draft_);
}

void ServerEditorModel::setName(const QString &name) {
    if (name == draft_.name)
        return;
    draft_.name = name;
    persist();
    emit changed();
}

void ServerEditorModel::setUrl(const QString &url) {
    if (url == draft_.url)
        return;
    draft_.url = url; // stored only by a test or a sign-in
    emit changed();
}

void ServerEditorModel::setManual(const QString &text) {
    if (text != manual_) {
        manual_ = text;
        emit changed();
    }
}

void ServerEditorModel::setUser(const QString &text) {
    if (text != user_) {
        user_ = text;
        emit changed();
    }
}

void ServerEditorModel::setPassword(const QString &text) {
    if (text != password_) {
        password_ = text;
        emit changed();
    }
}

QString ServerEditorModel::urlPlaceholder() const {
    return jellyfin() ? QStringLiteral("http://192.168.1.20:8096") : QStringLiteral("http://192.168.1.20:32400");
}

QString ServerEditorModel::addressFooter() const {
    return QStringLiteral("The server's LAN address (port ") +
           (jellyfin() ? QStringLiteral("8096") : QStringLiteral("32400")) +
           QStringLiteral("). Add each server or IP as its own entry.");
}

QString ServerEditorModel::codeTitle() const {
    return hasCode() ? QStringLiteral("Get a New Code") : QStringLiteral("Sign In with ") + SettingsDeps::accountHost();
}

// An error takes the place of the hint. While a code is showing and nothing has failed, the footer
// is empty.
QString ServerEditorModel::codeFooter() const {
    if (signError_)
        return *signError_;
    if (!hasCode())
        return QStringLiteral("Enter the code at ") + linkPage() + QStringLiteral(" while signed in to Plex.");
    return {};
}

bool ServerEditorModel::canUseManual() const { return !SettingsText::trim(manual_).isEmpty(); }
bool ServerEditorModel::canSignIn() const { return !SettingsText::trim(user_).isEmpty(); }

// Every change of the link code goes through here. Raising pollGen_ even for id 0 is what makes
// setPin(0, nullopt) end the polling: a task started as generation 4 sees 5 at its next test and
// returns.
void ServerEditorModel::setPin(qint64 id, std::optional<QString> code, qint64 deadlineMs) {
    pinId_ = id;
    pinCode_ = std::move(code);
    // A new code ends the polling of the one before.
    const quint64 gen = ++pollGen_;
    // Id 0 means there is no code to poll for. The task runs at once up to its first sleep, so the
    // fields and the generation must be set before it starts.
    if (id != 0 && !closed_)
        pollTask(gen, id, deadlineMs);
    emit changed();
}

void ServerEditorModel::setSignError(std::optional<QString> error) {
    signError_ = std::move(error);
    emit changed();
}

void ServerEditorModel::test() {
    // A count rather than a flag, since tests may overlap: two started together give 2, and
    // testing() stays true until the second one ends.
    ++testing_;
    draft_.url = SettingsText::clean(draft_.url);
    emit changed();
    testTask();
}

QCoro::Task<> ServerEditorModel::testTask() {
    QPointer<ServerEditorModel> self(this);
    // A copy, so typing during the probe doesn't change the address and token being checked.
    const MediaServer probed = draft_;
    bool ok = false;
    if (probed.kind == MediaServer::Kind::jellyfin) {
        if (auto client = d_.jellyfin(probed)) {
            auto probing = client->probe();
            ok = co_await std::move(probing);
        }
    } else if (auto server = d_.plexServer(SettingsDeps::plexAt(probed.url))) {
        auto probing = server->probe(probed.url, probed.token);
        ok = co_await std::move(probing);
    }
    if (!self || !self->alive())
        co_return;
    --testing_;
    emit changed();
    // A server that answers without a token still shows "Connected", but persist() then stores
    // nothing. A failed Plex probe without a token asks for a sign-in first, whatever the cause of
    // the failure.
    if (ok) {
        persist();
        emit hud(QStringLiteral("Connected"), check);
    } else if (!jellyfin() && draft_.token.isEmpty()) {
        emit hud(QStringLiteral("Sign in first"), warn);
    } else {
        emit hud(QStringLiteral("Couldn't reach ") + kindName() + QStringLiteral(" at that address"), warn);
    }
}

// Clears the old error at once, as codeFooter() would show it ahead of anything else. A code
// already on the page stays and is polled until the new one arrives; if the request fails, it
// simply goes on.
void ServerEditorModel::newPin() {
    setSignError(std::nullopt);
    pinTask();
}

QCoro::Task<> ServerEditorModel::pinTask() {
    QPointer<ServerEditorModel> self(this);
    try {
        auto account = d_.plexServer(SettingsDeps::plexAt({}));
        if (!account)
            co_return;
        auto creating = account->createPin();
        const PlexPin pin = co_await std::move(creating);
        if (self && self->alive()) {
            // Turns the code's lifetime into a moment on the deps' clock: with now at 1,000,000
            // and 900,000 ms left, polling ends at 1,900,000.
            const qint64 now = self->d_.nowMs();
            self->setPin(pin.id, pin.code, now + pin.lifetimeMs(now));
        }
    } catch (const AppError &e) {
        if (self && self->alive())
            self->setSignError(QStringLiteral("Couldn't reach ") + SettingsDeps::accountHost() + QStringLiteral(": ") +
                               e.message());
    }
}

// Waits first and asks afterwards, so the first check comes one pollMs after the code appears.
// With a pollMs of 2000 and 5000 ms left, and replies taking no time, it asks at 2000 and 4000 and
// finds the code expired at 6000.
QCoro::Task<> ServerEditorModel::pollTask(quint64 gen, qint64 id, qint64 deadlineMs) {
    QPointer<ServerEditorModel> self(this);
    const auto account = d_.plexServer(SettingsDeps::plexAt({}));
    const int pollMs = d_.pollMs;
    for (;;) {
        try {
            co_await self->tasks_.sleep(std::chrono::milliseconds(pollMs));
        } catch (const CancelledError &) {
            co_return; // the editor went
        }
        if (!self || !self->alive() || self->pollGen_ != gen)
            co_return;
        // Asked until the code's own lifetime is over, not for a fixed number of checks.
        if (self->d_.nowMs() >= deadlineMs) {
            // Written to the field directly because setPin() on the next line emits changed() for
            // both, so the page never shows the code gone without its reason.
            self->signError_ = QStringLiteral("The code expired. Try again.");
            self->setPin(0, std::nullopt);
            co_return;
        }
        std::optional<QString> token;
        if (account) {
            try {
                auto checking = account->checkPin(id);
                token = (co_await std::move(checking)).authToken;
            } catch (const AppError &) {
                // a failed check counts as one without a token
            }
        }
        // Tested again because the reply may arrive after the page closed or a newer code replaced
        // this one; a token for a replaced code is dropped.
        if (!self || !self->alive() || self->pollGen_ != gen)
            co_return;
        if (token && !token->isEmpty()) {
            self->setPin(0, std::nullopt);
            self->finishPlex(*token); // its own task: the code's polling ends here, the sign-in does not
            co_return;
        }
    }
}

void ServerEditorModel::openLink() { d_.openUrl(QUrl(QStringLiteral("https://") + linkPage())); }

// Tries a pasted token against the typed address before accepting it. The address is cleaned
// first, so the probe and the draft use the same text.
void ServerEditorModel::usePlexToken() {
    const QString token = SettingsText::trim(manual_);
    if (token.isEmpty())
        return;
    draft_.url = SettingsText::clean(draft_.url);
    emit changed();
    tokenTask(token);
}

QCoro::Task<> ServerEditorModel::tokenTask(QString token) {
    QPointer<ServerEditorModel> self(this);
    const QString url = draft_.url;
    bool ok = false;
    if (auto server = d_.plexServer(SettingsDeps::plexAt(url))) {
        auto probing = server->probe(url, token);
        ok = co_await std::move(probing);
    }
    if (!self || !self->alive())
        co_return;
    // Only a token the server accepted goes on to finishPlex(); a refused one leaves the draft's
    // token as it was and the pasted text in its field.
    if (ok)
        co_await self->finishPlex(token);
    else
        emit self->hud(QStringLiteral("That token didn't work on this server"), warn);
}

// Completes a Plex sign-in for both the link code and the pasted token. The token is taken by
// value because pollTask() ends right after starting this, and a reference into it would dangle.
// Neither lookup below can stop the sign-in: a failed name lookup leaves "Plex user", a failed
// machine id leaves it empty.
QCoro::Task<> ServerEditorModel::finishPlex(QString token) {
    QPointer<ServerEditorModel> self(this);
    draft_.url = SettingsText::clean(draft_.url);
    auto server = d_.plexServer(SettingsDeps::plexAt(draft_.url));
    if (!server)
        co_return;
    QString user = QStringLiteral("Plex user");
    try {
        auto asking = server->user(token);
        const PlexUser u = co_await std::move(asking);
        if (u.title && !u.title->isEmpty())
            user = *u.title;
        else if (u.username && !u.username->isEmpty())
            user = *u.username;
    } catch (const AppError &) {
    }
    if (!self || !self->alive())
        co_return;
    QString machine;
    try {
        auto asking = server->machineId();
        machine = co_await std::move(asking);
    } catch (const AppError &) {
        machine.clear();
    }
    if (!self || !self->alive())
        co_return;
    // The draft is filled only after both replies, so closing the page in between leaves it
    // untouched, and renaming a new server meanwhile stores nothing yet.
    draft_.user = user;
    draft_.machineId = machine;
    draft_.token = token;
    co_await finish();
}

void ServerEditorModel::jellyfinSignIn(bool byKey) {
    // The key is trimmed, but the password is passed as typed, since spaces may belong to it. By
    // name only the name is required, so an account with an empty password can sign in.
    const QString secret = byKey ? SettingsText::trim(manual_) : password_;
    const QString name = SettingsText::trim(user_);
    if ((byKey ? secret : name).isEmpty())
        return;
    signError_.reset();
    draft_.url = SettingsText::clean(draft_.url);
    emit changed();
    jellyfinTask(byKey, name, secret);
}

QCoro::Task<> ServerEditorModel::jellyfinTask(bool byKey, QString user, QString secret) {
    QPointer<ServerEditorModel> self(this);
    try {
        auto client = d_.jellyfin(draft_);
        if (!client)
            co_return;
        auto login = byKey ? client->loginWithKey(secret) : client->login(user, secret);
        const JellyfinLogin done = co_await std::move(login);
        if (!self || !self->alive())
            co_return;
        // The user name comes from the server's answer, not from the typed text. The password is
        // cleared only on success, so after a failure the user can try again without retyping it.
        draft_.user = done.user;
        draft_.userId = done.userId;
        draft_.machineId = done.serverId;
        draft_.token = done.token;
        password_.clear();
        co_await finish();
    } catch (const AppError &e) {
        if (self && self->alive())
            self->setSignError(QStringLiteral("Couldn't sign in: ") + e.message());
    }
}

// Shared end of all sign-ins; draft_ must already hold the new token.
QCoro::Task<> ServerEditorModel::finish() {
    QPointer<ServerEditorModel> self(this);
    manual_.clear();
    if (auto client = d_.client(draft_)) {
        try {
            auto reading = client->musicSections();
            const QList<MusicSection> found = co_await std::move(reading);
            if (!self || !self->alive())
                co_return;
            // A single music library is chosen for the user: one section with key "3" titled
            // "Music" gives sections {"3"} and the title "Music". With none or several, the
            // earlier choice stays.
            if (found.size() == 1) {
                draft_.sections = {found.first().key};
                draft_.sectionTitles = found.first().title;
            }
        } catch (const AppError &) {
            // the libraries stay as they were
        }
    }
    if (!self || !self->alive())
        co_return;
    persist();
    emit changed();
    // Sent before the stem refresh, so the message doesn't wait for that to end.
    emit hud(QStringLiteral("Signed In"), check);
    if (StemServer *stems = d_.stems)
        co_await stems->refresh(false);
}

void ServerEditorModel::confirmRemove(Overlays *overlays, Ui *ui) {
    if (!overlays)
        return;
    // The dialog's answer may come after the editor or the navigation is gone, so the callback
    // holds guarded pointers and tests each one separately.
    QPointer<ServerEditorModel> self(this);
    QPointer<Ui> nav(ui);
    overlays->confirm(QStringLiteral("Remove ") + draft_.label() + u'?',
                      QStringLiteral("Downloads stay on this computer."), QStringLiteral("Remove"), true, [self, nav] {
                          if (self)
                              self->remove();
                          if (nav)
                              nav->pop();
                      });
}

void ServerEditorModel::remove() {
    // Uses draft_.id, because id_ still reads "new-plex" or "new-jellyfin" for a server added in
    // this editor.
    if (d_.settings)
        ServerList::removeServer(*d_.settings, draft_.id);
}
