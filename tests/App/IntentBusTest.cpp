// The intents over the private session bus of the test run: the service's methods as any client calls
// them, and the program's own client forms, `quavora intent ...` and a second plain start.
#include "App/IntentCommand.h"
#include "App/IntentService.h"
#include "Shared/CycleMixIntent.h"
#include "Shared/IntentClient.h"
#include "Widgets/WidgetViewModel.h"
#include "support/RunServing.h"
#include "support/TestUtil.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <climits>
#include <csignal>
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

namespace {
// A session bus of its own whose service directory holds the build's service file for the program, as
// the installed one does for the listener's session. Test thread.
struct ActivatingBus {
    QTemporaryDir dir;
    QProcess daemon;
    QString address;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ActivatingBus() {
        QFile config(dir.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<servicedir>%2</servicedir><policy context=\"default\">"
                                    "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>")
                         .arg(dir.path(), QStringLiteral(QUAVORA_SERVICE_DIR))
                         .toUtf8());
        config.close();
        // What the started program inherits: a home of its own, no window system, no keyring.
        env.insert("QUAVORA_HOME", dir.filePath("home"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        daemon.setProcessEnvironment(env);
        daemon.start("dbus-daemon", {"--nofork", "--print-address=1", "--config-file=" + config.fileName()});
        if (!daemon.waitForStarted(10000))
            return;
        testutil::spinUntil([&] { return daemon.canReadLine() || daemon.state() != QProcess::Running; }, 60000);
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        env.insert("DBUS_SESSION_BUS_ADDRESS", address);
    }
    ~ActivatingBus() {
        // The program the bus started is asked to end, then the bus goes.
        if (QDBusConnection bus = QDBusConnection::connectToBus(address, "activating-quit"); bus.isConnected()) {
            const QDBusMessage pid =
                bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                        "org.freedesktop.DBus", "GetConnectionUnixProcessID")
                         << IntentClient::service);
            if (pid.type() == QDBusMessage::ReplyMessage && !pid.arguments().isEmpty()) {
                const qint64 id = pid.arguments().first().toLongLong();
                if (id > 1) {
                    ::kill(pid_t(id), SIGTERM);
                    testutil::spinUntil([&] { return ::kill(pid_t(id), 0) != 0; }, 60000);
                }
            }
        }
        QDBusConnection::disconnectFromBus("activating-quit");
        daemon.terminate();
        daemon.waitForFinished(10000);
    }
    // Runs `quavora <args>` as a client of this bus; the program's start may take a while.
    Finished run(const QStringList &args) { return runServing(QStringLiteral(QUAVORA_PROGRAM), args, 120000, env); }
    // The log of the program the bus started.
    QString log() const {
        QFile f(QDir(dir.filePath("home")).filePath("Caches/quavora.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// The program named by each Exec line of a service file or desktop entry.
QStringList programsOf(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList programs;
    static const QRegularExpression exec("^Exec=(\\S+)", QRegularExpression::MultilineOption);
    for (auto it = exec.globalMatch(QString::fromUtf8(f.readAll())); it.hasNext();)
        programs << it.next().captured(1);
    return programs;
}
} // namespace

TEST(IntentActivation, ARequestStartsAClosedProgramThroughTheBus) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    ActivatingBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QFile service(QStringLiteral(QUAVORA_SERVICE_DIR "/org.quavora.Quavora.service"));
    ASSERT_TRUE(service.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(service.readAll());
    EXPECT_TRUE(text.contains("Name=org.quavora.Quavora\n"));
    EXPECT_TRUE(text.contains("Exec=" + QStringLiteral(QUAVORA_PROGRAM) + " --background\n")) << text.toStdString();

    // Nobody holds the name: the intent starts the program, which takes it.
    const Finished first = bus.run({"intent", "play-pause"});
    ASSERT_TRUE(first.ended);
    EXPECT_EQ(first.code, IntentCommand::done) << first.err.toStdString();
    // Now running: a second intent is answered by the same program.
    const Finished second = bus.run({"intent", "cycle-mix"});
    ASSERT_TRUE(second.ended);
    EXPECT_EQ(second.code, IntentCommand::done) << second.err.toStdString();
}

// The bus starts the program for a request without its window, as a background task; the listener's own
// start of the program (a plain `quavora`, the desktop entry) then opens it.
TEST(IntentActivation, ABusStartedProgramOpensItsWindowOnlyWhenAsked) {
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    ActivatingBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    const QString opened = QStringLiteral("window opened");

    const Finished request = bus.run({"intent", "play-pause"});
    ASSERT_TRUE(request.ended);
    ASSERT_EQ(request.code, IntentCommand::done) << request.err.toStdString();
    // The answer comes from the running event loop, after any window would have been made.
    EXPECT_TRUE(bus.log().contains("started in the background")) << bus.log().toStdString();
    EXPECT_FALSE(bus.log().contains(opened)) << bus.log().toStdString();
    // A second request leaves it in the background too.
    const Finished again = bus.run({"intent", "cycle-mix"});
    ASSERT_TRUE(again.ended);
    EXPECT_EQ(again.code, IntentCommand::done) << again.err.toStdString();
    EXPECT_FALSE(bus.log().contains(opened)) << bus.log().toStdString();

    const Finished open = bus.run({});
    ASSERT_TRUE(open.ended);
    EXPECT_EQ(open.code, 0) << open.err.toStdString();
    EXPECT_TRUE(spinUntil([&] { return bus.log().contains(opened); })) << bus.log().toStdString();
    // A later start raises the same window.
    const Finished raise = bus.run({});
    ASSERT_TRUE(raise.ended);
    EXPECT_EQ(raise.code, 0) << raise.err.toStdString();
    EXPECT_EQ(bus.log().count(opened), 1) << bus.log().toStdString();
}

// What scripts/run installs for the listener: the build's service file and widgets entry, each Exec line
// naming the program built beside it.
TEST(DesktopFile, TheBuildsFilesStartWhatIsBuilt) {
    struct Case {
        QString file;
        QString program;
        qsizetype lines;
    };
    const QList<Case> cases{
        {QStringLiteral(QUAVORA_SERVICE_DIR "/org.quavora.Quavora.service"), QStringLiteral(QUAVORA_PROGRAM), 1},
        // The entry and its five widgets and the gallery.
        {QStringLiteral(QUAVORA_WIDGETS_BUILD_ENTRY), QStringLiteral(QUAVORA_WIDGETS_PROGRAM), 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const QStringList programs = programsOf(c.file);
        EXPECT_EQ(programs.size(), c.lines);
        for (const QString &program : programs) {
            EXPECT_EQ(program, c.program);
            EXPECT_TRUE(QFileInfo(program).isFile() && QFileInfo(program).isExecutable()) << program.toStdString();
        }
    }
}

TEST(DesktopFile, TheWidgetsEntryOffersEveryWidget) {
    QFile f(QStringLiteral(QUAVORA_WIDGETS_DESKTOP_FILE));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("\nExec=quavora-widgets\n"));
    const QRegularExpression exec("\\nExec=quavora-widgets --kind (mixer|mix) --family (\\w+)\\n");
    QSet<QString> offered;
    for (auto it = exec.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const auto kind = m.captured(1) == "mix" ? WidgetViewModel::Kind::mix : WidgetViewModel::Kind::mixer;
        const auto family = WidgetViewModel::family(m.captured(2));
        ASSERT_TRUE(family) << m.captured(0).toStdString();
        EXPECT_TRUE(WidgetViewModel::offers(kind, *family)) << m.captured(0).toStdString();
        offered << m.captured(1) + " " + m.captured(2);
    }
    EXPECT_EQ(offered.size(), 5); // the mixer's two sizes and the mix widget's three shapes
}
