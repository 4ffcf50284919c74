#include "App/AppGraph.h"
#include "App/BuildInfo.h"
#include "App/CarDisplay.h"
#include "App/IntentCommand.h"
#include "App/IntentService.h"
#include "App/MixRemote.h"
#include "App/PlayCommand.h"
#include "App/Shell.h"
#include "App/WidgetBridge.h"
#include "Core/ImageReading.h"
#include "Core/Log.h"
#include "Core/Paths.h"
#include "Core/QuitOnSignal.h"
#include "Core/Settings.h"
#include "Platform/AirRoute.h"
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "Playback/MediaStreamPlayer.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"
#include "Shared/IntentClient.h"
#include "System/PlayMediaHandler.h"
#include "UI/Shell/QmlPlugins.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include <cstdio>
#include <optional>

int main(int argc, char **argv) {
    // `quavora intent ...` only hands an intent to the running program: no window, no services.
    if (argc >= 2 && qstrcmp(argv[1], "intent") == 0) {
        QCoreApplication client(argc, argv);
        IntentClient intents;
        return IntentCommand::run(QCoreApplication::arguments().mid(2), intents);
    }
    // `quavora play ...` hands a play request to the running program and waits for its answer.
    if (argc >= 2 && qstrcmp(argv[1], "play") == 0) {
        QCoreApplication client(argc, argv);
        return PlayCommand::run(QCoreApplication::arguments().mid(2));
    }

    // Before any media object: the backend the web radio's streams need, unless the user picked one.
    MediaStreamPlayer::pinBackend();
    // Every stream says it plays music, as Quavora: the sound server's role policies then apply to it.
    SoundServer::nameStreams();
    QGuiApplication app(argc, argv);
    ImageReading::install();
    QGuiApplication::setApplicationName(QStringLiteral("quavora"));
    QGuiApplication::setOrganizationName(QStringLiteral("quavora"));
    BuildInfo::install(app);

    // Started by the session bus for a request (the service file's `--background`): the program runs
    // without its window until the listener opens it.
    const bool background = QCoreApplication::arguments().contains(QStringLiteral("--background"));

    // One program per session: a second start asks the running one for its window and ends.
    IntentService intents;
    if (intents.claim() == IntentService::Claim::taken) {
        // `quavora --car` with the program running opens the running one's car display.
        if (QCoreApplication::arguments().contains(QStringLiteral("--car"))) {
            QDBusMessage m =
                QDBusMessage::createMethodCall(IntentClient::service, IntentClient::path,
                                               QStringLiteral("org.quavora.Car1"), QStringLiteral("Connect"));
            if (QDBusConnection::sessionBus().call(m, QDBus::Block, IntentClient::defaultTimeoutMs).type() ==
                QDBusMessage::ReplyMessage)
                return 0;
        }
        // A start in the background asks for nothing the running program does not already do.
        if (background)
            return 0;
        IntentClient client;
        if (client.show())
            return 0;
        std::fprintf(stderr, "quavora: another Quavora holds the session's name but does not answer (%s)\n",
                     qPrintable(client.lastError()));
        return IntentCommand::nobodyAnswered;
    }

    QString error;
    if (!Paths::ensure(&error)) {
        std::fprintf(stderr, "quavora: %s\n", qPrintable(error));
        return 1;
    }
    // The keychain answers on its own thread while the window's types start compiling.
    Settings::prefetchCredentials();

    // The shell (the screens' services) outlives the engine: screens torn down at exit still read them.
    std::optional<Shell> shell;
    QQmlApplicationEngine engine;
    Shell::configure(engine);
    // The window's types compile on the engine's thread while the services are built; in the background
    // they compile when the window is first asked for.
    if (!background)
        Shell::prepare(engine);

    // SIGTERM and SIGINT end the event loop cleanly: settings still reach the disk on the way out.
    QuitOnSignal::install();

    AudioSession::shared().configureForPlayback();
    Log::shared().setOutputs([] { return AirRoute::describe(); });
    AppGraph &graph = AppGraph::shared();
    Log::i(QStringLiteral("app"), QStringLiteral("Quavora %1 started").arg(QGuiApplication::applicationVersion()));
    std::fprintf(stderr, "quavora: started (data in %s)\n", qPrintable(graph.appSupport));

    // Makes the window on its first request, raises it on every later one; false when it failed to load.
    const auto openWindow = [&shell, &engine, &graph, background]() -> bool {
        if (shell) {
            if (QQuickWindow *window = shell->window()) {
                window->showNormal();
                window->raise();
                window->requestActivate();
            }
            return true;
        }
        if (background)
            Shell::prepare(engine);
        shell.emplace(graph);
        if (!shell->load(engine)) {
            std::fprintf(stderr, "quavora: the interface failed to load\n");
            return false;
        }
        // From now on closing the window ends the program, as when it was started with it.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        Log::i(QStringLiteral("app"), QStringLiteral("window opened"));
        return true;
    };
    if (background) {
        // The car display opening and closing must not end a program that has no window of its own.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        Log::i(QStringLiteral("app"), QStringLiteral("started in the background: no window until asked"));
    } else if (!openWindow()) {
        return 1;
    }
    // The desktop's media controls and a second start ask for the window. Queued: the caller has its
    // answer at once, not after the window's first load. The connections go with `requests`, before the
    // locals they use.
    QObject requests;
    const auto show = [&openWindow] {
        if (!openWindow())
            QCoreApplication::exit(1);
    };
    QObject::connect(graph.nowPlaying.get(), &NowPlaying::raiseRequested, &requests, show, Qt::QueuedConnection);
    QObject::connect(&intents, &IntentService::showRequested, &requests, show, Qt::QueuedConnection);
    // Play requests by name go through the car library's search to the player.
    PlaybackManager *pm = graph.playback.get();
    PlayMediaHandler playMedia(graph.car.get(), {[pm](const QList<Track> &tracks, int start, bool shuffle) {
                                                     pm->playTracks(tracks, std::nullopt, start, shuffle);
                                                 },
                                                 [pm](const QString &text) { pm->report(text); }});
    intents.setPlayMedia(&playMedia);

    // The car display: `--car` opens it at start, org.quavora.Car1 opens and closes it.
    CarDisplay car(graph, engine);
    QObject::connect(&intents, &IntentService::carRequested, &app, [&car](bool connect) {
        if (connect)
            car.open();
        else
            car.close();
    });
    if (QCoreApplication::arguments().contains(QStringLiteral("--car")))
        car.open();

    // Intents from the shell and the widgets; each reply leaves once its action has run.
    QObject::connect(&intents, &IntentService::actionRequested, &app,
                     [](const MixAction &action) { MixRemote::run(action); });

    const int code = app.exec();
    intents.setPlayMedia(nullptr);
    // The server of the song playing hears that it stopped, and where; one that does not answer holds the
    // end up for a second at most.
    {
        QEventLoop ending;
        bool ended = false;
        graph.playback->quit([&] {
            ended = true;
            ending.quit();
        });
        if (!ended)
            ending.exec();
    }
    // Nothing plays once the program is gone: the widgets must not go on showing it playing.
    WidgetBridge::shared().publishStopped();
    return code;
}
