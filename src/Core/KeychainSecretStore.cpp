#include "Core/KeychainSecretStore.h"

#include <QThread>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace {

// QtKeychain queues its jobs in one executor bound to the thread of its first job, and libsecret
// answers on the thread that asked: so every job runs on this one thread, which lives for the process.
QObject *keychainContext() {
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("keychain"));
        thread->start();
        auto *ctx = new QObject;
        ctx->moveToThread(thread);
        return ctx;
    }();
    return context;
}

using Start = std::function<void(std::shared_ptr<std::promise<SecretStore::Result>>)>;

// Starts `start` on the keychain thread; it must fulfil the promise once its job finishes.
std::shared_future<SecretStore::Result> begin(Start start) {
    auto promise = std::make_shared<std::promise<SecretStore::Result>>();
    std::shared_future<SecretStore::Result> future = promise->get_future().share();
    // Cross-thread hand-off: the job is made and started on the keychain thread.
    QMetaObject::invokeMethod(
        keychainContext(), [start = std::move(start), promise] { start(promise); }, Qt::QueuedConnection);
    return future;
}

SecretStore::Result await(const std::shared_future<SecretStore::Result> &future, int timeoutMs) {
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return {SecretStore::Status::failed, {}, QStringLiteral("the keychain did not answer in time")};
    return future.get();
}

SecretStore::Result run(int timeoutMs, Start start) { return await(begin(std::move(start)), timeoutMs); }

QString describe(const QKeychain::Job *job) {
    return QStringLiteral("keychain error %1: %2").arg(int(job->error())).arg(job->errorString());
}

Start reading(const QString &service, const QString &key) {
    return [service, key](auto promise) {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *j) {
            using Status = SecretStore::Status;
            auto *job = static_cast<QKeychain::ReadPasswordJob *>(j);
            if (job->error() == QKeychain::NoError)
                promise->set_value({Status::found, job->textData(), {}});
            else if (job->error() == QKeychain::EntryNotFound)
                promise->set_value({Status::missing, {}, {}});
            else
                promise->set_value({Status::failed, {}, describe(job)});
        });
        job->start();
    };
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

SecretStore::Result KeychainSecretStore::read(const QString &key) {
    std::optional<std::shared_future<Result>> early;
    {
        std::lock_guard g(lock_);
        if (auto it = early_.find(key); it != early_.end()) {
            early = *it;
            early_.erase(it);
        }
    }
    if (early)
        return await(*early, timeoutMs_);
    return run(timeoutMs_, reading(service_, key));
}

void KeychainSecretStore::prefetch(const QStringList &keys) {
    std::lock_guard g(lock_);
    for (const QString &key : keys)
        if (!early_.contains(key))
            early_.insert(key, begin(reading(service_, key)));
}

bool KeychainSecretStore::write(const QString &key, const QString &value, QString *error) {
    {
        std::lock_guard g(lock_);
        early_.remove(key); // it would answer with the value before this one
    }
    const Result r = run(timeoutMs_, [service = service_, key, value](auto promise) {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(key);
        job->setTextData(value);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *job) {
            if (job->error() == QKeychain::NoError)
                promise->set_value({Status::found, {}, {}});
            else
                promise->set_value({Status::failed, {}, describe(job)});
        });
        job->start();
    });
    if (r.status == Status::found)
        return true;
    if (error)
        *error = r.error;
    return false;
}
