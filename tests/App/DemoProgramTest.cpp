// The demo as scripts/run starts it: a listener's Ctrl-C or a SIGTERM ends it, and its throw-away home
// goes with it.
#include "support/TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>

using testutil::spinUntil;

TEST(Demo, ASignalEndsItAndTakesItsHome) {
    struct Case {
        int signal;
        const char *name;
    };
    for (const Case &c : {Case{SIGTERM, "SIGTERM"}, Case{SIGINT, "SIGINT"}}) {
        SCOPED_TRACE(c.name);
        // The demo's temporary folder: its home is made in it. Qt's runtime folder lies elsewhere, or Qt
        // makes it in the temporary folder when the session names none.
        QTemporaryDir tmp, runtime;
        ASSERT_TRUE(tmp.isValid() && runtime.isValid());
        const auto left = [&] {
            return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        QProcess demo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", tmp.path());
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        demo.setProcessEnvironment(env);
        demo.start(QStringLiteral(QUAVORA_DEMO), {});
        ASSERT_TRUE(demo.waitForStarted(testutil::kHangMs));
        // Up: its library is served and its window loaded (the first run also renders the tones).
        QByteArray err;
        spinUntil(
            [&] {
                err += demo.readAllStandardError();
                return err.contains("library at") || demo.state() == QProcess::NotRunning;
            },
            240000);
        ASSERT_EQ(demo.state(), QProcess::Running) << err.toStdString();
        EXPECT_EQ(left().size(), 1) << left().join(' ').toStdString();

        ::kill(pid_t(demo.processId()), c.signal);
        EXPECT_TRUE(spinUntil([&] { return demo.state() == QProcess::NotRunning; }));
        if (demo.state() != QProcess::NotRunning) {
            demo.kill();
            demo.waitForFinished(5000);
        }
        EXPECT_EQ(demo.exitStatus(), QProcess::NormalExit);
        err += demo.readAllStandardError();
        EXPECT_EQ(demo.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(left().isEmpty()) << left().join(' ').toStdString();
    }
}
