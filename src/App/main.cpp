#include "App/AppGraph.h"
#include "App/Shell.h"
#include "Platform/AirRoute.h"
#include "Platform/AudioSession.h"
#include "Core/Log.h"
#include "Core/Paths.h"
#include "Core/QuitOnSignal.h"
#include "Playback/NowPlaying.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(QuavoraPlugin)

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

    // SIGTERM and SIGINT end the event loop cleanly: settings still reach the disk on the way out.
    QuitOnSignal::install();

    AudioSession::shared().configureForPlayback();
    Log::shared().setOutputs([] { return AirRoute::describe(); });
    AppGraph &graph = AppGraph::shared();
    Log::i(QStringLiteral("app"), QStringLiteral("Quavora %1 started").arg(QGuiApplication::applicationVersion()));
    std::fprintf(stderr, "quavora: started (data in %s)\n", qPrintable(graph.appSupport));

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    Shell shell(graph);
    if (!shell.load(engine)) {
        std::fprintf(stderr, "quavora: the interface failed to load\n");
        return 1;
    }
    if (QQuickWindow *window = shell.window()) {
        // The desktop's media controls may ask for the window.
        QObject::connect(graph.nowPlaying.get(), &NowPlaying::raiseRequested, window, [window] {
            window->showNormal();
            window->raise();
            window->requestActivate();
        });
    }

    return app.exec();
}
