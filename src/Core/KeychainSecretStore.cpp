#include "Core/KeychainSecretStore.h"

#include <QThread>
#include <qt6keychain/keychain.h>

#include <chrono>
#include <future>
#include <memory>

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

// Runs `start` on the keychain thread; it must fulfil the promise once its job finishes.
SecretStore::Result run(int timeoutMs, std::function<void(std::shared_ptr<std::promise<SecretStore::Result>>)> start) {
    auto promise = std::make_shared<std::promise<SecretStore::Result>>();
    auto future = promise->get_future();
    // Cross-thread hand-off: the job is made and started on the keychain thread.
    QMetaObject::invokeMethod(
        keychainContext(), [start = std::move(start), promise] { start(promise); }, Qt::QueuedConnection);
    if (future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
        return {SecretStore::Status::failed, {}, QStringLiteral("the keychain did not answer in time")};
    return future.get();
}

QString describe(const QKeychain::Job *job) {
    return QStringLiteral("keychain error %1: %2").arg(int(job->error())).arg(job->errorString());
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, int timeoutMs)
    : service_(std::move(service)), timeoutMs_(timeoutMs) {}

SecretStore::Result KeychainSecretStore::read(const QString &key) {
    return run(timeoutMs_, [service = service_, key](auto promise) {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(key);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job *j) {
            auto *job = static_cast<QKeychain::ReadPasswordJob *>(j);
            if (job->error() == QKeychain::NoError)
                promise->set_value({Status::found, job->textData(), {}});
            else if (job->error() == QKeychain::EntryNotFound)
                promise->set_value({Status::missing, {}, {}});
            else
                promise->set_value({Status::failed, {}, describe(job)});
        });
        job->start();
    });
}

bool KeychainSecretStore::write(const QString &key, const QString &value, QString *error) {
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
