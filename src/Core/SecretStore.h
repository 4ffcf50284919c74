#pragma once
// Where credentials live: one item per key, the key naming the item. Any thread.
#include <QString>
#include <QStringList>

class SecretStore {
public:
    enum class Status { found, missing, failed };
    struct Result {
        Status status = Status::missing;
        QString value; // only when found
        QString error; // only when failed; never holds the secret
    };

    virtual ~SecretStore() = default;
    // Blocks until the store answers (or gives up).
    virtual Result read(const QString &key) = 0;
    // Adds or replaces the item; false with a reason when the store did not take it.
    virtual bool write(const QString &key, const QString &value, QString *error) = 0;
    // Starts reading `keys` now, so that each key's next read may take the answer without waiting for
    // the whole round; returns at once. A write of a key drops its early answer.
    virtual void prefetch(const QStringList &keys) { Q_UNUSED(keys); }

    // The store the program uses: the system keychain unless replaced (tests put memory there).
    static SecretStore *standard();
    static void setStandard(SecretStore *store);
};
