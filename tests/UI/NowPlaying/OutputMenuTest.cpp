/*
 * Checks that choosing a row in the output menu's model changes the audio session's route, and
 * that the model's check mark and external flag follow. One test talks to a sound server and has
 * to wait for its answers; the other injects ports into the session and expects the change at
 * once. Both keep a model tester attached, which aborts the run if the model breaks the item model
 * rules. The session is declared before the model that points to it, so it is destroyed after it.
 */
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "UI/NowPlaying/OutputMenuModel.h"
#include "support/TestUtil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {
// Gives -1 when no row has the name, so a test that needs the row checks for that first.
int rowNamed(const OutputMenuModel &m, const QString &name) {
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r).data(OutputMenuModel::NameRole).toString() == name)
            return r;
    return -1;
}
// Stops at the first checked row; an empty string means that none is checked.
QString checkedName(const OutputMenuModel &m) {
    for (int r = 0; r < m.rowCount(); ++r)
        if (m.index(r).data(OutputMenuModel::CheckedRole).toBool())
            return m.index(r).data(OutputMenuModel::NameRole).toString();
    return {};
}
AudioPort port(const char *type, const char *name, const char *id) {
    return AudioPort{QString::fromLatin1(type), QString::fromLatin1(name), QByteArray(id)};
}
} // namespace

// Against the sound server of tests/support/with-pulse started with a second null sink.
TEST(OutputMenu, ChoosingTheSecondSinkMakesItTheDefault) {
    if (qgetenv("QUAVORA_PULSE_SINKS") != "two")
        GTEST_SKIP() << "needs tests/support/with-pulse with QUAVORA_PULSE_SINKS=two";
    // Generous waits: the private server may answer slowly while the whole suite runs.
    AudioSession session(std::make_unique<SoundServer>(QByteArray(), 10000));
    // The first sink stands for the machine's speakers.
    OutputMenuModel m(
        NowPlayingDeps{.audio = &session, .builtInOutput = [](const AudioPort &p) { return p.id == "quavora_null"; }});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The rows arrive only once the server has answered, so the count is polled.
    ASSERT_TRUE(testutil::spinUntil([&] { return m.rowCount() == 2; })) << m.rowCount();
    const QList<AudioPort> before = session.currentRoute();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before.first().id, QByteArray("quavora_null"));
    EXPECT_FALSE(m.external());
    const int second = rowNamed(m, QStringLiteral("Second Output"));
    ASSERT_GE(second, 0);
    // Attached before the choice, so a route change sent during the call is counted too.
    QSignalSpy routes(&session, &AudioSession::routeChanged);
    ASSERT_TRUE(m.choose(second));
    ASSERT_TRUE(
        testutil::spinUntil([&] { return routes.count() > 0 && checkedName(m) == QLatin1String("Second Output"); }));
    EXPECT_EQ(session.currentRoute().first().id, QByteArray("quavora_second"));
    EXPECT_TRUE(m.external());
    EXPECT_EQ(m.rowCount(), 2);
    // And back.
    ASSERT_TRUE(m.choose(rowNamed(m, QStringLiteral("Null Output"))));
    // The model hears of it through the server's change signal, after the session's own read.
    ASSERT_TRUE(testutil::spinUntil([&] { return checkedName(m) == QLatin1String("Null Output"); }));
    EXPECT_EQ(session.currentRoute().first().id, QByteArray("quavora_null"));
    EXPECT_FALSE(m.external());
}

TEST(OutputMenu, InjectedOutputsFollowTheChoice) {
    AudioSession session;
    session.injectOutputs(QList<AudioPort>{port("BuiltInSpeaker", "Speakers", "spk"), port("USBAudio", "DAC", "usb"),
                                           port("Headphones", "Headphones", "hp")});
    OutputMenuModel m(NowPlayingDeps{.audio = &session});
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m.rowCount(), 3);
    EXPECT_EQ(checkedName(m), QStringLiteral("Speakers"));
    // No builtInOutput is passed here, yet the speaker port counts as built in.
    EXPECT_FALSE(m.external());
    // Both spies start after the model has filled, so they count only what the choice causes.
    QSignalSpy data(&m, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(m.choose(rowNamed(m, QStringLiteral("DAC"))));
    EXPECT_EQ(checkedName(m), QStringLiteral("DAC"));
    EXPECT_TRUE(m.external());
    EXPECT_EQ(resets.count(), 0); // the rows stay in name order; only the checks move
    // In name order the check moves from Speakers, row 2, to DAC, row 0, and one signal reports
    // both.
    EXPECT_EQ(data.count(), 1);
    // Valid rows are 0 to 2, so 7 is refused.
    EXPECT_FALSE(m.choose(7));
    EXPECT_FALSE(session.setDefaultOutput("gone"));
}
