// Start-up: exec to the first frame whose tab root is ready, against a bare ApplicationWindow to its
// first frame, 10 runs each in one run; prints the medians and their ratio (goal: at most 2), on a quiet
// machine and again beside one busy thread per processor that the benchmark starts.
//   startup [runs]          startup --bare (the reference window, used by the benchmark itself)
#include "CpuHog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
int bare(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData("import QtQuick\nimport QtQuick.Controls\n"
                    "ApplicationWindow { width: 1200; height: 800; visible: true }");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, [] {
        std::fprintf(stderr, "quavora: first frame\n");
        std::fflush(stderr);
    });
    return app.exec();
}

// Milliseconds from start to the mark; -1 when it never came.
double once(const QString &program, const QStringList &args) {
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUAVORA_HOME"), home.path());
    env.insert(QStringLiteral("QUAVORA_STARTUP_MARK"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.setReadChannel(QProcess::StandardError);
    p.start(program, args);
    QByteArray seen;
    while (t.elapsed() < 30000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        seen += p.readAllStandardError();
        if (seen.contains("quavora: first frame")) {
            const double ms = double(t.nsecsElapsed()) / 1e6;
            p.terminate();
            if (!p.waitForFinished(5000))
                p.kill();
            p.waitForFinished(5000);
            return ms;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}
} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    for (const int busy : {0, bench::usableCores()}) {
        bench::CpuHog hog(busy);
        std::vector<double> program, reference;
        for (int i = 0; i < runs; ++i) {
            reference.push_back(once(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare")}));
            program.push_back(once(QStringLiteral(QUAVORA_PROGRAM), {}));
        }
        if (std::count(program.begin(), program.end(), -1.0) || std::count(reference.begin(), reference.end(), -1.0)) {
            std::fprintf(stderr, "startup: a run never drew its first frame\n");
            return 1;
        }
        const double p = median(program), r = median(reference);
        std::printf("startup%s: quavora %.1f ms, bare window %.1f ms (medians of %d), ratio %.2f (goal <= 2)\n",
                    busy ? qPrintable(QStringLiteral(" beside %1 busy threads").arg(busy)) : "", p, r, runs, p / r);
        std::fflush(stdout);
    }
    return 0;
}
