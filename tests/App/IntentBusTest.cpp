// The intents over the private session bus of the test run: the service's methods as any client calls
// them, and the program's own client forms, `quavora intent ...` and a second plain start.
#include "App/IntentCommand.h"
#include "App/IntentService.h"
#include "Shared/CycleMixIntent.h"
#include "Shared/IntentClient.h"
#include "support/RunServing.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <climits>
#include <gtest/gtest.h>

using testutil::spinUntil;

namespace {

class IntentBus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        service = std::make_unique<IntentService>();
        ASSERT_EQ(service->claim(), IntentService::Claim::owned);
        QObject::connect(service.get(), &IntentService::actionRequested, [this](const MixAction &a) { actions << a; });
        QObject::connect(service.get(), &IntentService::showRequested, [this] { ++shows; });
    }
    void TearDown() override { service.reset(); }

    std::unique_ptr<IntentService> service;
    QList<MixAction> actions;
    int shows = 0;
};

} // namespace

TEST_F(IntentBus, EveryMethodReachesItsAction) {
    struct Case {
        QStringList call;
        std::optional<MixAction> action;
    };
    const QList<Case> cases{
        {{"org.quavora.Intents1.CycleMix"}, MixAction::cycle()},
        {{"org.quavora.Intents1.NudgeStem", "vocals", "-3"}, MixAction::nudge("vocals", -3)},
        {{"org.quavora.Intents1.MuteStem", "drums"}, MixAction::mute("drums")},
        {{"org.quavora.Intents1.PlayPause"}, MixAction::playPause()},
        {{"org.quavora.App1.Show"}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call.first().toStdString());
        actions.clear();
        shows = 0;
        const Finished f =
            runServing("gdbus", QStringList{"call", "--session", "--dest", "org.quavora.Quavora", "--object-path",
                                            "/org/quavora/Quavora", "--method", c.call.first(), "--"} +
                                    c.call.mid(1));
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, 0) << f.err.toStdString();
        if (c.action) {
            EXPECT_EQ(actions, QList<MixAction>{*c.action});
            EXPECT_EQ(shows, 0);
        } else {
            EXPECT_TRUE(actions.isEmpty());
            EXPECT_EQ(shows, 1);
        }
    }
}

TEST_F(IntentBus, EveryCommandFormReachesItsAction) {
    struct Case {
        QStringList words;
        int code;
        std::optional<MixAction> action;
    };
    const QList<Case> cases{
        {{"cycle-mix"}, 0, MixAction::cycle()},
        {{"nudge", "vocals", "1"}, 0, MixAction::nudge("vocals", 1)},
        {{"nudge", "bass", "-99999999999"}, 0, MixAction::nudge("bass", INT_MIN)},
        {{"mute", "drums"}, 0, MixAction::mute("drums")},
        {{"play-pause"}, 0, MixAction::playPause()},
        {{"nudge", "vocals"}, IntentCommand::badArguments, std::nullopt},
        {{"nudge", "vocals", "up"}, IntentCommand::badArguments, std::nullopt},
        {{"cycle-mix", "now"}, IntentCommand::badArguments, std::nullopt},
        {{}, IntentCommand::badArguments, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        actions.clear();
        const Finished f = runServing(QStringLiteral(QUAVORA_PROGRAM), QStringList{"intent"} + c.words);
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, c.code) << f.err.toStdString();
        EXPECT_EQ(actions, c.action ? QList<MixAction>{*c.action} : QList<MixAction>{});
    }
}

TEST_F(IntentBus, ASecondStartShowsTheRunningWindowAndEnds) {
    const Finished f = runServing(QStringLiteral(QUAVORA_PROGRAM), {});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, 0) << f.err.toStdString();
    EXPECT_EQ(shows, 1);
    EXPECT_TRUE(actions.isEmpty());
}

TEST_F(IntentBus, WithNobodyRunningTheCommandSaysSoAndExits2) {
    service.reset(); // the name is free again
    for (const QStringList &words : {QStringList{"play-pause"}, QStringList{"nudge", "vocals", "1"}}) {
        const Finished f = runServing(QStringLiteral(QUAVORA_PROGRAM), QStringList{"intent"} + words);
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, IntentCommand::nobodyAnswered);
        EXPECT_TRUE(f.err.contains("isn't running")) << f.err.toStdString();
    }
    IntentClient client;
    EXPECT_FALSE(client.send(MixAction::cycle()));
    EXPECT_FALSE(client.show());
}

TEST_F(IntentBus, ASecondServiceFindsTheNameTaken) {
    IntentService second(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second"));
    EXPECT_EQ(second.claim(), IntentService::Claim::taken);
    QDBusConnection::disconnectFromBus("second");
}

TEST(DesktopFile, OffersChangeMixAsItsAction) {
    QFile f(QStringLiteral(QUAVORA_DESKTOP_FILE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("\nActions=change-mix;\n"));
    EXPECT_TRUE(text.contains("[Desktop Action change-mix]\nName=" + CycleMixIntent::title +
                              "\nExec=quavora intent cycle-mix\n"));
    EXPECT_TRUE(CycleMixIntent::discoverable);
}
