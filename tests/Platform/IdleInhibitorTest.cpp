#include "Platform/IdleInhibitor.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

// logind's Inhibit on the test's private bus: each call gets the write end of a pipe; the lock counts
// as released once every copy of that end is closed (the read end then sees end of file).
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QStringList args;
        int readEnd = -1;
    };
    std::vector<Call> calls;

    ~FakeLogind() override {
        for (const Call &c : calls)
            ::close(c.readEnd);
    }
    // Whether the lock of call `i` is still held by someone.
    bool open(size_t i) const {
        pollfd p{calls.at(i).readEnd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 0; // nothing readable: no end of file yet
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {};
        calls.push_back({{what, who, why, mode}, fds[0]});
        QDBusUnixFileDescriptor out(fds[1]); // keeps its own copy
        ::close(fds[1]);
        return out;
    }
};

struct IdleInhibitorTest : ::testing::Test {
    void SetUp() override {
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-logind")));
        if (!bus->isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        ASSERT_TRUE(
            bus->registerObject(QStringLiteral("/org/freedesktop/login1"), &logind, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus->registerService(QStringLiteral("org.freedesktop.login1")));
    }
    void TearDown() override {
        bus->unregisterService(QStringLiteral("org.freedesktop.login1"));
        bus->unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
    }
    FakeLogind logind;
    std::unique_ptr<QDBusConnection> bus;
};

} // namespace

TEST_F(IdleInhibitorTest, TakesTheIdleLockAndReleasesItByClosingTheDescriptor) {
    IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QStringLiteral("Downloading music for offline listening"));
    inhibitor.hold(true);
    inhibitor.hold(true); // asked once
    ASSERT_TRUE(testutil::spinUntil([&] { return inhibitor.held(); }));
    ASSERT_EQ(logind.calls.size(), 1u);
    EXPECT_EQ(logind.calls[0].args,
              (QStringList{"idle", "Quavora", "Downloading music for offline listening", "block"}));
    EXPECT_TRUE(logind.open(0));

    inhibitor.hold(false);
    EXPECT_FALSE(inhibitor.held());
    EXPECT_TRUE(testutil::spinUntil([&] { return !logind.open(0); }));

    // Released before the answer came: the late descriptor is not kept.
    inhibitor.hold(true);
    inhibitor.hold(false);
    ASSERT_TRUE(testutil::spinUntil([&] { return logind.calls.size() == 2; }));
    EXPECT_TRUE(testutil::spinUntil([&] { return !logind.open(1); }));
    EXPECT_FALSE(inhibitor.held());

    // Held again, then the inhibitor goes: the lock goes with it.
    {
        IdleInhibitor again(QDBusConnection::sessionBus(), QStringLiteral("x"));
        again.hold(true);
        ASSERT_TRUE(testutil::spinUntil([&] { return again.held(); }));
        EXPECT_TRUE(logind.open(2));
    }
    EXPECT_TRUE(testutil::spinUntil([&] { return !logind.open(2); }));
}

TEST(IdleInhibitor, WithoutABusNothingIsHeld) {
    IdleInhibitor inhibitor(QDBusConnection(QStringLiteral("never-connected")), QStringLiteral("x"));
    inhibitor.hold(true);
    testutil::spinFor(50);
    EXPECT_FALSE(inhibitor.held());
    inhibitor.hold(false);
}

TEST_F(IdleInhibitorTest, WithoutLogindNothingIsHeld) {
    bus->unregisterService(QStringLiteral("org.freedesktop.login1"));
    IdleInhibitor inhibitor(QDBusConnection::sessionBus(), QStringLiteral("x"));
    inhibitor.hold(true);
    testutil::spinFor(300);
    EXPECT_FALSE(inhibitor.held());
    EXPECT_TRUE(logind.calls.empty());
}

#include "IdleInhibitorTest.moc"
