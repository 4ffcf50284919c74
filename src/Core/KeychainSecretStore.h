#pragma once
// Credentials in the system keychain (Secret Service through QtKeychain). Any thread: every job runs
// on one process-wide keychain thread and the caller blocks until it answers or the time-out passes.
#include "Core/SecretStore.h"

#include <QHash>
#include <future>
#include <mutex>

class KeychainSecretStore : public SecretStore {
public:
    // `service` names the items' service attribute; `timeoutMs` bounds each wait (an unlock prompt
    // counts against it).
    explicit KeychainSecretStore(QString service = QStringLiteral("quavora"), int timeoutMs = 60000);

    Result read(const QString &key) override;
    bool write(const QString &key, const QString &value, QString *error) override;
    void prefetch(const QStringList &keys) override;

private:
    QString service_;
    int timeoutMs_;
    std::mutex lock_;                                  // guards early_
    QHash<QString, std::shared_future<Result>> early_; // started by prefetch, taken by the next read
};
