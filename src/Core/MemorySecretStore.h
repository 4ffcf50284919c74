#pragma once
// Secrets kept in this process only, behind the keychain's interface: tests and benchmarks use it.
// Any thread.
#include "Core/SecretStore.h"

#include <QHash>
#include <atomic>
#include <mutex>

class MemorySecretStore : public SecretStore {
public:
    Result read(const QString &key) override {
        if (unavailable)
            return {Status::failed, {}, QStringLiteral("keychain unavailable")};
        std::lock_guard g(lock_);
        auto it = items_.constFind(key);
        if (it == items_.cend())
            return {Status::missing, {}, {}};
        return {Status::found, *it, {}};
    }
    bool write(const QString &key, const QString &value, QString *error) override {
        if (unavailable) {
            if (error)
                *error = QStringLiteral("keychain unavailable");
            return false;
        }
        std::lock_guard g(lock_);
        items_.insert(key, value);
        ++writes;
        return true;
    }
    bool contains(const QString &key) const {
        std::lock_guard g(lock_);
        return items_.contains(key);
    }

    // Acts as a keychain that cannot be reached: every read and write fails.
    std::atomic<bool> unavailable{false};
    std::atomic<int> writes{0};

private:
    mutable std::mutex lock_;
    QHash<QString, QString> items_;
};
