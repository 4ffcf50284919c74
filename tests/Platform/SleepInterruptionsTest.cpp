/*
 * Plays logind on a session bus and checks that its sleep signal reaches an AudioSession as an
 * interruption that begins and then ends. The fixture owns the logind name on a connection of its
 * own, while the code under test listens on the ordinary session connection.
 */
#include "Platform/SleepInterruptions.h"
#include "Platform/AudioSession.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {

// logind's end on the test's private bus: the name, and the signal it sends around sleep.
struct SleepInterruptionsTest : ::testing::Test {
    // A skip here keeps the test body from running, but TearDown still runs, so the connection
    // object must exist by then.
    void SetUp() override {
        logind = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind-sleep")));
        if (!logind->isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        ASSERT_TRUE(logind->registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override {
        logind->unregisterService(QStringLiteral("org.freedesktop.login1"));
        // Our reference goes first: Qt closes a named connection only once no QDBusConnection
        // object refers to it any more. The impostor is dropped here too, so a test that stops
        // early does not leave it open.
        logind.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind-sleep"));
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }
    static void prepareForSleep(QDBusConnection &bus, bool sleeping) {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                    QStringLiteral("org.freedesktop.login1.Manager"),
                                                    QStringLiteral("PrepareForSleep"));
        m << sleeping;
        ASSERT_TRUE(bus.send(m));
    }
    std::unique_ptr<QDBusConnection> logind;
};

} // namespace

TEST_F(SleepInterruptionsTest, SleepBeginsWakingEndsWithoutResume) {
    AudioSession session;
    session.setInterruptions(std::make_unique<SleepInterruptions>(QDBusConnection::sessionBus()));
    std::vector<Interruption> got;
    QObject::connect(&session, &AudioSession::interrupted, [&](const Interruption &i) { got.push_back(i); });

    // Only logind is listened to.
    QDBusConnection impostor = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("impostor"));
    // This signal differs from the next one only in its sender. Were it accepted, the total at the
    // end would be 3 instead of 2.
    prepareForSleep(impostor, true);
    prepareForSleep(*logind, true);
    ASSERT_TRUE(testutil::spinUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].type, Interruption::began);
    EXPECT_FALSE(got[0].reason);
    prepareForSleep(*logind, false);
    ASSERT_TRUE(testutil::spinUntil([&] { return got.size() == 2; }));
    EXPECT_EQ(got[1].type, Interruption::ended);
    EXPECT_FALSE(got[1].options); // never "should resume": after waking the player stays paused
    // Leaves time for a surplus interruption to arrive before the last count.
    testutil::spinFor(50);
    EXPECT_EQ(got.size(), 2u);
}
