/*
 * Answers the account API's sign-in pins, user and resource list on a FakePeer, from state that a
 * test sets up and reads back. One wildcard route hands each request under /api/v2/ to handle(),
 * which runs with the state's mutex held; the public setters and counters take the same mutex, so
 * a test can change answers while the peer serves. A sign-in runs as a POST that creates a pin,
 * GETs that poll it, and an approve() that lets a later poll return the token.
 */
#include "support/FakePlexAccount.h"

#include <QDateTime>
#include <QJsonDocument>
#include <mutex>

// Shared between the account and its route, so the mutex and the self pointer outlive the account
// for as long as the route holds them.
struct FakePlexAccount::State {
    struct Pin {
        QString code;
        bool strong = false;
        QString token;
        // An absolute count, compared with checks: the token is handed out once checks exceeds it.
        int afterChecks = 0;
        int checks = 0;
    };
    std::mutex mutex;
    FakePlexAccount *self = nullptr;
    QSet<QString> tokens;
    qint64 nextId = 1000;
    std::map<qint64, Pin> pins;
    QJsonObject user{{"id", 7}, {"username", "listener"}, {"title", "Listener"}, {"email", "l@example.org"}};
    QByteArray resources = "[]";
    // Tells "never configured" from "configured as absent": while false, a new pin gets a 900
    // second lifetime; once true, an empty optional is sent as JSON null.
    bool lifetimeSet = false;
    std::optional<qint64> expiresIn;
    std::optional<QString> expiresAt;
    int resourcesStatus = 200;
};

namespace {
QByteArray body(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
} // namespace

FakePlexAccount::FakePlexAccount(FakePeer &peer, QString token) : peer_(peer), state_(std::make_shared<State>()) {
    state_->self = this;
    state_->tokens.insert(token);
    // The lambda captures the shared state and not this, so a request that arrives after
    // destruction finds self null and gets a 503.
    peer_.route("*", QStringLiteral("/api/v2/*"), [state = state_](const FakeRequest &req) {
        std::lock_guard g(state->mutex);
        return state->self ? state->self->handle(req) : FakeResponse::code(503);
    });
}

FakePlexAccount::~FakePlexAccount() {
    // Taking the mutex waits for a request still inside handle(), so none uses the account once
    // self is cleared.
    std::lock_guard g(state_->mutex);
    state_->self = nullptr;
}

void FakePlexAccount::acceptToken(const QString &token) {
    std::lock_guard g(state_->mutex);
    state_->tokens.insert(token);
}

// Makes the pin return the token after afterChecks more polls without it. With 2 polls done and
// afterChecks 1 the threshold is 3, so poll 3 still gets null and poll 4 the token. The token is
// not added to the accepted ones; acceptToken() does that.
void FakePlexAccount::approve(qint64 id, const QString &token, int afterChecks) {
    std::lock_guard g(state_->mutex);
    // Creates the entry if the id is unknown. A later POST that draws this id sets only code and
    // strong, so the approval survives.
    auto &pin = state_->pins[id];
    pin.token = token;
    pin.afterChecks = pin.checks + afterChecks;
}

int FakePlexAccount::checks(qint64 id) const {
    std::lock_guard g(state_->mutex);
    // Looks up with find, since operator[] would create a pin that polls could then see.
    auto it = state_->pins.find(id);
    return it == state_->pins.end() ? 0 : it->second.checks;
}

int FakePlexAccount::allChecks() const {
    std::lock_guard g(state_->mutex);
    int n = 0;
    for (const auto &[id, pin] : state_->pins)
        n += pin.checks;
    return n;
}

void FakePlexAccount::setPinLifetime(std::optional<qint64> expiresIn, std::optional<QString> expiresAt) {
    std::lock_guard g(state_->mutex);
    state_->lifetimeSet = true;
    state_->expiresIn = expiresIn;
    state_->expiresAt = std::move(expiresAt);
}

void FakePlexAccount::setUser(const QJsonObject &user) {
    std::lock_guard g(state_->mutex);
    state_->user = user;
}

void FakePlexAccount::setResources(const QJsonArray &resources) {
    // Called without the lock: setResourcesBody() takes the mutex, which is not recursive.
    setResourcesBody(QJsonDocument(resources).toJson(QJsonDocument::Compact));
}

// Stores the bytes unparsed, so a test can serve malformed JSON or an error status. A request
// without an accepted token still gets 401 first.
void FakePlexAccount::setResourcesBody(const QByteArray &body, int status) {
    std::lock_guard g(state_->mutex);
    state_->resources = body;
    state_->resourcesStatus = status;
}

QJsonObject FakePlexAccount::resource(const QString &name, const QString &clientIdentifier, const QString &accessToken,
                                      const QString &provides, const QList<Connection> &connections) {
    QJsonArray list;
    for (const Connection &c : connections)
        list.append(QJsonObject{
            {"protocol", c.uri.section(u':', 0, 0)}, {"uri", c.uri}, {"local", c.local}, {"relay", c.relay}});
    return QJsonObject{{"name", name},
                       {"product", "Plex Media Server"},
                       {"provides", provides},
                       {"clientIdentifier", clientIdentifier},
                       {"accessToken", accessToken},
                       {"connections", list}};
}

// Mutex held by the route.
FakeResponse FakePlexAccount::handle(const FakeRequest &req) {
    State &s = *state_;
    const QString path = req.path;
    if (path == u"/api/v2/pins" && req.method == "POST") {
        const qint64 id = s.nextId++;
        State::Pin &pin = s.pins[id];
        pin.strong = req.query.queryItemValue(QStringLiteral("strong")) == u"true";
        // Id 1007 gives "strongcode1007x9" or the short "AB7"; short codes repeat every 100 ids.
        pin.code = pin.strong ? QStringLiteral("strongcode%1x9").arg(id) : QStringLiteral("AB%1").arg(id % 100);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const std::optional<qint64> in = s.lifetimeSet ? s.expiresIn : std::optional<qint64>(900);
        const std::optional<QString> at =
            s.lifetimeSet ? s.expiresAt : std::optional<QString>(now.addSecs(900).toString(Qt::ISODate));
        return FakeResponse::json(body({{"id", id},
                                        {"code", pin.code},
                                        {"product", "Quavora"},
                                        {"trusted", false},
                                        {"qr", QString("https://plex.tv/api/v2/pins/qr/" + pin.code)},
                                        {"expiresIn", in ? QJsonValue(*in) : QJsonValue(QJsonValue::Null)},
                                        {"createdAt", now.toString(Qt::ISODate)},
                                        {"expiresAt", at ? QJsonValue(*at) : QJsonValue(QJsonValue::Null)},
                                        {"authToken", QJsonValue::Null}}),
                                  201);
    }
    if (path.startsWith(u"/api/v2/pins/") && req.method == "GET") {
        bool ok = false;
        // 13 is the length of "/api/v2/pins/". Trailing text after the id fails the conversion and
        // ends in the 404 below.
        const qint64 id = path.mid(13).toLongLong(&ok);
        auto it = s.pins.find(id);
        if (!ok || it == s.pins.end())
            return FakeResponse::json(R"({"errors":[{"code":1020,"message":"Not Found"}]})", 404);
        State::Pin &pin = it->second;
        // Counted before the comparison, so an approval with afterChecks 0 shows on the very next
        // poll.
        ++pin.checks;
        const bool approved = !pin.token.isEmpty() && pin.checks > pin.afterChecks;
        return FakeResponse::json(
            body({{"id", id},
                  {"code", pin.code},
                  {"authToken", approved ? QJsonValue(pin.token) : QJsonValue(QJsonValue::Null)}}));
    }
    // Stands after the pin branches because a client has no token yet while it signs in;
    // everything below needs an accepted one.
    if (!s.tokens.contains(QString::fromUtf8(req.header("X-Plex-Token"))))
        return FakeResponse::json(R"({"errors":[{"code":1001,"message":"User could not be authenticated"}]})", 401);
    if (path == u"/api/v2/user" && req.method == "GET")
        return FakeResponse::json(body(s.user));
    if (path == u"/api/v2/resources" && req.method == "GET")
        return FakeResponse::json(s.resources, s.resourcesStatus);
    return FakeResponse::code(404);
}
