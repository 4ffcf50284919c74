// The real keychain. These run under the ctest entries that prepare the bus (QUAVORA_KEYRING says
// which); elsewhere they skip, so no test reaches the listener's own keyring.
#include "Core/KeychainSecretStore.h"
#include "Core/Settings.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

namespace {
QByteArray keyringMode() { return qgetenv("QUAVORA_KEYRING"); }

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(Keychain, SecretServiceKeepsCredentialsAcrossLaunches) {
    if (keyringMode() != "live")
        GTEST_SKIP() << "runs under tests/support/with-keyring";
    KeychainSecretStore store(QStringLiteral("quavora-test"), 20000);
    const QString key = QStringLiteral("probe-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    EXPECT_EQ(store.read(key).status, SecretStore::Status::missing);
    QString error;
    ASSERT_TRUE(store.write(key, QStringLiteral("v1 ünï"), &error)) << error.toStdString();
    auto r = store.read(key);
    EXPECT_EQ(r.status, SecretStore::Status::found);
    EXPECT_EQ(r.value, QStringLiteral("v1 ünï"));
    ASSERT_TRUE(store.write(key, QStringLiteral("v2"), &error)) << error.toStdString();
    EXPECT_EQ(store.read(key).value, QStringLiteral("v2"));

    QTemporaryDir dir;
    {
        Settings s(dir.path(), &store);
        EXPECT_TRUE(s.keychainProblem().isEmpty()) << s.keychainProblem().toStdString();
        s.setStemToken(QStringLiteral("kc-stem-secret"));
        s.setServersJson(QStringLiteral(R"([{"id":"","token":"kc-srv-secret"}])"));
        s.setStemUrl(QStringLiteral("http://10.1.1.1:8765"));
    }
    Settings s(dir.path(), &store);
    EXPECT_EQ(s.stemToken(), QStringLiteral("kc-stem-secret"));
    EXPECT_EQ(s.serversJson(), QStringLiteral(R"([{"id":"","token":"kc-srv-secret"}])"));
    EXPECT_EQ(s.stemUrl(), QStringLiteral("http://10.1.1.1:8765"));
    EXPECT_EQ(store.read(QStringLiteral("stemToken")).value, QStringLiteral("kc-stem-secret"));
    const QByteArray file = readAll(s.path());
    EXPECT_TRUE(file.contains("10.1.1.1"));
    EXPECT_FALSE(file.contains("kc-stem-secret"));
    EXPECT_FALSE(file.contains("kc-srv-secret"));

    // Clearing a credential is a value like any other.
    s.setStemToken(QString());
    EXPECT_EQ(Settings(dir.path(), &store).stemToken(), QString());
}

// Start-up reads the credentials early; the answer must never be older than a write made since.
TEST(Keychain, AnEarlyReadAnswersOnceAndAWriteMadeSinceWins) {
    if (keyringMode() != "live")
        GTEST_SKIP() << "runs under tests/support/with-keyring";
    KeychainSecretStore store(QStringLiteral("quavora-test"), 20000);
    const QString key = QStringLiteral("early-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    ASSERT_TRUE(store.write(key, QStringLiteral("stored"), &error)) << error.toStdString();

    store.prefetch({key});
    EXPECT_EQ(store.read(key).value, QStringLiteral("stored"));
    store.prefetch({key});
    ASSERT_TRUE(store.write(key, QStringLiteral("newer"), &error)) << error.toStdString();
    EXPECT_EQ(store.read(key).value, QStringLiteral("newer"));
    // Taken once: a later read asks the keychain again.
    store.prefetch({key});
    EXPECT_EQ(store.read(key).value, QStringLiteral("newer"));
    ASSERT_TRUE(store.write(key, QStringLiteral("latest"), &error)) << error.toStdString();
    EXPECT_EQ(store.read(key).value, QStringLiteral("latest"));

    // The program's start: the settings made next take the early answers.
    QTemporaryDir dir;
    {
        Settings s(dir.path(), &store);
        s.setStemToken(QStringLiteral("early-stem-secret"));
    }
    Settings::prefetchCredentials(&store);
    EXPECT_EQ(Settings(dir.path(), &store).stemToken(), QStringLiteral("early-stem-secret"));
}

TEST(Keychain, NoSecretServiceStillStartsAndKeepsSecretsInMemory) {
    if (keyringMode() != "unreachable")
        GTEST_SKIP() << "runs with an unreachable session bus";
    // Ten minutes for an answer: a read that waited for one rather than failing at once hangs the test.
    KeychainSecretStore store(QStringLiteral("quavora-test"), 600000);
    QElapsedTimer t;
    t.start();
    const auto r = store.read(QStringLiteral("stemToken"));
    EXPECT_EQ(r.status, SecretStore::Status::failed);
    EXPECT_LT(t.elapsed(), testutil::kHangMs);

    QTemporaryDir dir;
    Settings s(dir.path(), &store);
    EXPECT_FALSE(s.keychainProblem().isEmpty());
    s.setStemToken(QStringLiteral("mem-only-secret"));
    EXPECT_EQ(s.stemToken(), QStringLiteral("mem-only-secret"));
    s.setCacheLimitGb(3);
    s.flush();
    EXPECT_EQ(Settings(dir.path(), &store).cacheLimitGb(), 3);
    EXPECT_FALSE(readAll(s.path()).contains("mem-only-secret"));
}
