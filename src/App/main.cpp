#include "App/AppGraph.h"
#include "App/SceneLifecycle.h"
#include "Platform/AirRoute.h"
#include "Platform/AudioSession.h"
#include "Core/Log.h"
#include "Core/Paths.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(QuavoraPlugin)

namespace {
int g_sigFd[2] = {-1, -1};
void onSignal(int) {
    char c = 1;
    [[maybe_unused]] auto n = ::write(g_sigFd[0], &c, 1); // async-signal-safe hand-off to the event loop
}
} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quavora"));
    QGuiApplication::setOrganizationName(QStringLiteral("quavora"));
    QGuiApplication::setApplicationVersion(QStringLiteral(QUAVORA_VERSION));

    QString error;
    if (!Paths::ensure(&error)) {
        std::fprintf(stderr, "quavora: %s\n", qPrintable(error));
        return 1;
    }

    // SIGTERM and SIGINT end the event loop cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_sigFd) == 0) {
        auto *notifier = new QSocketNotifier(g_sigFd[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
            char c;
            [[maybe_unused]] auto n = ::read(g_sigFd[1], &c, 1);
            Log::i(QStringLiteral("app"), QStringLiteral("stopping on signal"));
            QGuiApplication::quit();
        });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }

    AudioSession::shared().configureForPlayback();
    Log::shared().setOutputs([] { return AirRoute::describe(); });
    AppGraph &graph = AppGraph::shared();
    Log::i(QStringLiteral("app"), QStringLiteral("Quavora %1 started").arg(QGuiApplication::applicationVersion()));
    std::fprintf(stderr, "quavora: started (data in %s)\n", qPrintable(graph.appSupport));

    QQmlApplicationEngine engine;
    engine.load(QUrl(QStringLiteral("qrc:/Quavora/qml/RootView.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "quavora: the interface failed to load\n");
        return 1;
    }
    SceneLifecycle lifecycle(&graph);
    if (auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first()))
        lifecycle.watch(window);

    return app.exec();
}
