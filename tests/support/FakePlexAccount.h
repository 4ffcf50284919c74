#pragma once
// A fake Plex account service on a FakePeer: sign-in PINs that a test approves, the account's user and
// its resource list, each answered only for an accepted token. Any thread: its state is guarded, and
// the peer's thread serves.
#include "support/FakePeer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <map>
#include <memory>
#include <optional>

class FakePlexAccount {
public:
    struct Connection {
        QString uri;
        bool local = false;
        bool relay = false;
    };

    // Accepts `token` for the user and resource calls.
    FakePlexAccount(FakePeer &peer, QString token = QStringLiteral("account-token"));
    ~FakePlexAccount();
    FakePlexAccount(const FakePlexAccount &) = delete;
    FakePlexAccount &operator=(const FakePlexAccount &) = delete;

    QUrl base() const { return peer_.base(); }
    // Another token that the user and resource calls accept (a server's own token).
    void acceptToken(const QString &token);

    // The PIN `id` carries `token` from its `afterChecks`+1-th check on.
    void approve(qint64 id, const QString &token, int afterChecks = 0);
    // Checks of one PIN so far, and of every PIN.
    int checks(qint64 id) const;
    int allChecks() const;
    // What new PINs say of their lifetime (default: "expiresIn" 900 and an "expiresAt" 900 s from now,
    // as the service answers); absent values are sent as null.
    void setPinLifetime(std::optional<qint64> expiresIn, std::optional<QString> expiresAt);

    void setUser(const QJsonObject &user);
    void setResources(const QJsonArray &resources);
    // The resources answer as raw bytes (a broken or odd answer).
    void setResourcesBody(const QByteArray &body, int status = 200);
    // One resource record as the service lists it.
    static QJsonObject resource(const QString &name, const QString &clientIdentifier, const QString &accessToken,
                                const QString &provides, const QList<Connection> &connections);

private:
    struct State;
    FakeResponse handle(const FakeRequest &req);

    FakePeer &peer_;
    std::shared_ptr<State> state_;
};
