// quavora-demo: the program over the demo library (DemoLibrary: a fake Plex library and a fake stem server
// on 127.0.0.1, with tones rendered once by ffmpeg, kept in the build folder), in a throw-away home and
// keyring removed at exit, also on SIGTERM or SIGINT.   quavora-demo [--smoke]
// --smoke: exits 0 once the first frame is drawn and the first song plays from its six stems, 1 after 60 s.
// Without it the library's first four songs are queued, paused, so the now-playing screen has a song.
#include "App/AppGraph.h"
#include "App/BuildInfo.h"
#include "App/Shell.h"
#include "Core/MemorySecretStore.h"
#include "Core/QuitOnSignal.h"
#include "Playback/PlaybackManager.h"
#include "Stems/StemServer.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/ui/DemoLibrary.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>

int main(int argc, char **argv) {
    const bool smoke = argc > 1 && qstrcmp(argv[1], "--smoke") == 0;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    MemorySecretStore keyring;
    DemoLibrary::enter(home, keyring);
    QGuiApplication app(argc, argv);
    BuildInfo::install(app);
    // A signal ends the event loop, so the home goes with the destructors; one that comes while the
    // tones render ends the loop as soon as it runs.
    QuitOnSignal::install();
    DemoLibrary library;
    if (!library.open("quavora-demo"))
        return 1;
    std::optional<Shell> shellSlot;
    QQmlApplicationEngine engine;
    Shell *shown = DemoLibrary::show(shellSlot, engine, "quavora-demo");
    if (!shown)
        return 1;
    Shell &shell = *shown;
    AppGraph &graph = AppGraph::shared();
    std::fprintf(stderr, "quavora-demo: library at %s, stems at %s\n", qPrintable(library.plex().base().toString()),
                 qPrintable(library.stems().address()));
    if (!smoke) {
        DemoLibrary::whenIndexed(graph, [&graph] { DemoLibrary::queueFirstSongs(graph); });
        return app.exec();
    }

    // The first song of the library plays from its six stems, as a listener pressing play would hear it.
    bool drawn = false;
    QObject::connect(&shell, &Shell::firstFrame, [&] { drawn = true; });
    DemoLibrary::whenIndexed(graph, [&graph] { DemoLibrary::queueFirstSongs(graph, true); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PlaybackManager &player = *graph.playback;
        if (!drawn)
            return;
        if (player.source() == SourceKind::Stems && player.stemNames().size() == DemoLibrary::stemNames().size() &&
            player.playWhenReady() && player.positionMs() > 0) {
            std::fprintf(stderr, "quavora-demo: first frame drawn, \"%s\" plays from %d stems\n",
                         qPrintable(player.current() ? player.current()->title() : QString()),
                         int(player.stemNames().size()));
            app.exit(0);
        }
    });
    poll.start(50);
    QTimer::singleShot(60000, [&] {
        PlaybackManager &player = *graph.playback;
        std::fprintf(stderr,
                     "quavora-demo: smoke test timed out (frame %d, index requests %d, source %d, stems %d, "
                     "position %lld ms)\n",
                     int(drawn), library.stems().count(QStringLiteral("/api/index")), int(player.source()),
                     int(player.stemNames().size()), qlonglong(player.positionMs()));
        app.exit(1);
    });
    return app.exec();
}
