#pragma once
// Runs a program to its end while this thread keeps serving (the bus, fake servers). Test thread.
#include "support/TestUtil.h"

#include <QProcess>
#include <QTemporaryDir>

struct Finished {
    bool ended = false;
    int code = -1;
    QByteArray out, err;
};

// With a throw-away $QUAVORA_HOME and the offscreen platform over `base` (this process's environment when
// empty); killed after `ms`.
inline Finished runServing(const QString &program, const QStringList &args, int ms = testutil::kHangMs,
                           const QProcessEnvironment &base = QProcessEnvironment()) {
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = base.isEmpty() ? QProcessEnvironment::systemEnvironment() : base;
    env.insert("QUAVORA_HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    Finished f;
    if (!p.waitForStarted(testutil::kHangMs))
        return f;
    f.ended = testutil::spinUntil([&] { return p.state() == QProcess::NotRunning; }, ms);
    if (!f.ended) {
        p.kill();
        p.waitForFinished(5000);
        return f;
    }
    f.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = p.readAllStandardOutput();
    f.err = p.readAllStandardError();
    return f;
}
