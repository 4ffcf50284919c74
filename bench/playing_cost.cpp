// What a song playing costs on each main screen: the whole program over the demo library (the test fakes)
// in a real window, on an X server of its own (Xvfb) when none is set. Per screen, the process's CPU from
// /proc/self/stat (percent of one core) and the frames drawn per second, playing and paused; beside them a
// bare window of the same size animating one 16-point item at the bars' rate, in a process of its own, on
// the renderer the program picks.
// The fakes serve from threads of this process, which adds their share (next to nothing once the songs
// are cached). Run it with the default renderer and with QT_QUICK_BACKEND=software.
//   playing_cost [--play S] [--pause S] [--only NAME,NAME] [--shots DIR]
//   playing_cost --bare W H S   (the reference window, run by the benchmark itself)
#include "App/AppGraph.h"
#include "App/RendererChoice.h"
#include "App/Shell.h"
#include "Core/MemorySecretStore.h"
#include "Core/Tab.h"
#include "Playback/PlaybackManager.h"
#include "UI/Components/marks/BarsClock.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Components/navigation/Route.h"
#include "UI/Components/navigation/Ui.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/ui/DemoLibrary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWideW = 1600, kWideH = 1000;
constexpr int kNarrowW = 390, kNarrowH = 844;

// This process's CPU time so far (user and system, every thread), in seconds.
double processCpuSeconds() {
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = f.readAll();
    // The fields after the command name, which may hold spaces, closed by the last ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double ticks = double(sysconf(_SC_CLK_TCK));
    // utime and stime are the stat file's 14th and 15th fields: the 12th and 13th after the name.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

// Runs the event loop for `ms`, waking only for what the program itself schedules.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Sample {
    double cpu = 0; // percent of one core
    double fps = 0;
};

// The process's CPU and the window's frames over `seconds`.
Sample measure(QQuickWindow &window, double seconds) {
    std::atomic<int> frames{0};
    // frameSwapped comes from the render thread: counted there.
    const auto c = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&frames] { ++frames; }, Qt::DirectConnection);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = processCpuSeconds();
    idle(int(seconds * 1000));
    const double cpu = processCpuSeconds() - cpu0;
    const double s = double(wall.nsecsElapsed()) / 1e9;
    QObject::disconnect(c);
    return {100.0 * cpu / s, double(frames.load()) / s};
}

// The reference: a bare window of the program's size animating one 16-point item at the bars' rate,
// `seconds` animating then `seconds` still. Prints "bare CPU FPS CPU FPS" (animating, then still).
int bare(int argc, char **argv) {
    const int w = atoi(argv[2]), h = atoi(argv[3]);
    const double seconds = atof(argv[4]);
    QGuiApplication app(argc, argv);
    // The renderer the program would pick.
    RendererChoice::apply();
    QQmlApplicationEngine engine;
    engine.loadData(QStringLiteral("import QtQuick\n"
                                   "Window {\n"
                                   "    width: %1; height: %2; visible: true; color: \"white\"\n"
                                   "    property bool moving: true\n"
                                   "    Rectangle { id: bar; x: 40; y: 40; width: 16; height: 16; color: \"black\" }\n"
                                   "    Timer { interval: %3; repeat: true; running: moving\n"
                                   "            onTriggered: bar.height = 4 + (bar.height + 3) % 12 }\n"
                                   "}\n")
                        .arg(w)
                        .arg(h)
                        .arg(BarsClock::intervalMs)
                        .toUtf8());
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    idle(2000);
    const Sample moving = measure(*window, seconds);
    window->setProperty("moving", false);
    idle(500);
    const Sample still = measure(*window, seconds);
    std::printf("bare %.2f %.2f %.2f %.2f\n", moving.cpu, moving.fps, still.cpu, still.fps);
    return 0;
}

// The reference's figures at one window size, from a process of its own.
struct Reference {
    Sample moving, still;
    bool ok = false;
};

Reference reference(int w, int h, double seconds) {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--bare"), QString::number(w), QString::number(h), QString::number(seconds)});
    Reference r;
    if (!p.waitForFinished(int(seconds * 2000) + 60000))
        return r;
    const QList<QByteArray> f = p.readAllStandardOutput().trimmed().split(' ');
    if (f.size() != 5 || f[0] != "bare")
        return r;
    r.moving = {f[1].toDouble(), f[2].toDouble()};
    r.still = {f[3].toDouble(), f[4].toDouble()};
    r.ok = true;
    return r;
}

// An X server of our own when no display is set; stopped at exit.
struct Xvfb {
    pid_t pid = 0;
    bool start() {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const QByteArray fd = QByteArray::number(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        QByteArray display;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
        if (display.isEmpty())
            return false;
        qputenv("DISPLAY", ":" + display);
        return true;
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Screen {
    QString name;
    bool wide = true;
    bool deck = false; // a deck page: measured against the deck's goal
    std::function<void(Ui &, PlaybackManager &)> show;
};

void home(Ui &ui, Tab::Value tab, const QList<Route> &path = {}) {
    ui.setNowPlayingOpen(false);
    ui.setDeck(false);
    ui.setPath(tab, path);
    ui.selectTab(tab);
}

Album albumOf(const PlaybackManager &player) {
    Album a;
    if (const std::optional<QueueItem> item = player.current()) {
        const Track *t = &item->track;
        a.ratingKey = t->albumKey.value_or(QString());
        a.title = t->album;
        a.artist = t->artist;
        a.thumb = t->thumb;
    }
    return a;
}

QList<Screen> screens() {
    const auto tab = [](Tab::Value t, QList<Route> path = {}) {
        return [t, path](Ui &ui, PlaybackManager &) { home(ui, t, path); };
    };
    const auto deck = [](DeckPage::Value page) {
        return [page](Ui &ui, PlaybackManager &) {
            home(ui, Tab::Library);
            ui.openNowPlaying();
            ui.showDeck(page);
        };
    };
    QList<Screen> out;
    // Every screen in the wide window (two panes); in the narrow one, a screen of each kind with the mini
    // player under it, and the now-playing screen and its mixer over the whole window.
    const QStringList narrow = {QStringLiteral("library"),     QStringLiteral("songs"),
                                QStringLiteral("album page"),  QStringLiteral("settings"),
                                QStringLiteral("now playing"), QStringLiteral("deck mixer")};
    for (const bool wide : {true, false}) {
        const QList<Screen> all = {
            {QStringLiteral("library"), wide, false, tab(Tab::Library)},
            {QStringLiteral("songs"), wide, false, tab(Tab::Library, {Route::of(Route::Songs)})},
            {QStringLiteral("albums"), wide, false, tab(Tab::Library, {Route::of(Route::Albums)})},
            {QStringLiteral("album page"), wide, false,
             [](Ui &ui, PlaybackManager &player) { home(ui, Tab::Library, {Route::albumPage(albumOf(player))}); }},
            {QStringLiteral("playlists"), wide, false, tab(Tab::Playlists)},
            {QStringLiteral("search"), wide, false, tab(Tab::Search)},
            {QStringLiteral("downloads"), wide, false, tab(Tab::Downloads)},
            {QStringLiteral("web radio"), wide, false, tab(Tab::Library, {Route::of(Route::WebRadio)})},
            {QStringLiteral("settings"), wide, false, tab(Tab::Settings)},
            {QStringLiteral("now playing"), wide, false,
             [](Ui &ui, PlaybackManager &) {
                 home(ui, Tab::Library);
                 ui.openNowPlaying();
             }},
            {QStringLiteral("deck mixer"), wide, true, deck(DeckPage::Stems)},
            {QStringLiteral("deck lyrics"), wide, true, deck(DeckPage::Lyrics)},
            {QStringLiteral("deck queue"), wide, true, deck(DeckPage::Queue)},
            {QStringLiteral("deck equaliser"), wide, true, deck(DeckPage::Eq)},
        };
        for (Screen s : all) {
            if (wide || narrow.contains(s.name)) {
                if (!wide)
                    s.name.prepend(QStringLiteral("narrow "));
                out << s;
            }
        }
    }
    return out;
}

struct Options {
    double play = 20, pause = 20;
    QStringList only;
    QString shots;
};

Options options(const QStringList &args) {
    Options o;
    for (qsizetype i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == u"--play")
            o.play = args[++i].toDouble();
        else if (args[i] == u"--pause")
            o.pause = args[++i].toDouble();
        else if (args[i] == u"--only")
            o.only = args[++i].split(u',', Qt::SkipEmptyParts);
        else if (args[i] == u"--shots")
            o.shots = args[++i];
    }
    o.play = std::max(1.0, o.play);
    o.pause = std::max(1.0, o.pause);
    return o;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && qstrcmp(argv[1], "--bare") == 0)
        return bare(argc, argv);
    std::optional<Xvfb> xvfb;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (!xvfb.emplace().start()) {
            std::fprintf(stderr, "playing_cost: no display and no Xvfb\n");
            return 1;
        }
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    MemorySecretStore keyring;
    DemoLibrary::enter(home, keyring);
    QGuiApplication app(argc, argv);
    const Options o = options(app.arguments());
    DemoLibrary library;
    if (!library.open("playing_cost"))
        return 1;

    // The references first, alone on the X server.
    const Reference wideRef = reference(kWideW, kWideH, o.play);
    const Reference narrowRef = reference(kNarrowW, kNarrowH, o.play);
    if (!wideRef.ok || !narrowRef.ok) {
        std::fprintf(stderr, "playing_cost: the reference window did not run\n");
        return 1;
    }

    std::optional<Shell> shellSlot;
    QQmlApplicationEngine engine;
    Shell *shell = DemoLibrary::show(shellSlot, engine, "playing_cost");
    if (!shell)
        return 1;
    AppGraph &graph = AppGraph::shared();
    QQuickWindow &window = *shell->window();
    RootModel *root = RootModel::of(&window);
    if (!root) {
        std::fprintf(stderr, "playing_cost: no root model\n");
        return 1;
    }
    Ui &ui = *root->ui();
    PlaybackManager &player = *graph.playback;
    bool queued = false;
    DemoLibrary::whenIndexed(graph, [&] {
        DemoLibrary::queueFirstSongs(graph, true);
        queued = true;
    });
    QElapsedTimer started;
    started.start();
    while (!(queued && player.playWhenReady() && player.positionMs() > 0) && started.elapsed() < 60000)
        idle(50);
    if (!player.playWhenReady()) {
        std::fprintf(stderr, "playing_cost: nothing plays after 60 s\n");
        return 1;
    }
    // One song the whole run: a change of song is not what is measured.
    player.setRepeat(RepeatMode::One);

    QByteArray load = "?";
    {
        QFile f(QStringLiteral("/proc/loadavg"));
        if (f.open(QIODevice::ReadOnly))
            load = f.readAll().split(' ').mid(0, 3).join(' ');
    }
    std::printf("playing_cost: %.0f s playing, %.0f s paused per screen; load %s; renderer %s\n", o.play, o.pause,
                load.constData(),
                qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ? "default"
                                                                : qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")));
    std::printf("reference (bare window, one 16-pt item at %d ms): wide %.1f %% at %.1f frames/s (still %.1f %%, "
                "%.1f frames/s); narrow %.1f %% at %.1f frames/s (still %.1f %%, %.1f frames/s)\n",
                BarsClock::intervalMs, wideRef.moving.cpu, wideRef.moving.fps, wideRef.still.cpu, wideRef.still.fps,
                narrowRef.moving.cpu, narrowRef.moving.fps, narrowRef.still.cpu, narrowRef.still.fps);
    std::printf("%-22s %9s %8s %9s %8s %9s %10s\n", "screen", "playing", "frames/s", "paused", "frames/s", "cost",
                "ref cost");
    std::fflush(stdout);

    QString worstScreen, worstDeck;
    double worstScreenCost = -1e9, worstDeckCost = -1e9, pausedFps = 0;
    for (const Screen &s : screens()) {
        if (!o.only.isEmpty() && !o.only.contains(s.name))
            continue;
        window.resize(s.wide ? kWideW : kNarrowW, s.wide ? kWideH : kNarrowH);
        player.play();
        s.show(ui, player);
        // The page loads, its art arrives and its transitions end.
        idle(3000);
        if (!o.shots.isEmpty())
            window.grabWindow().save(o.shots + u'/' + QString(s.name).replace(u' ', u'-') + QStringLiteral(".png"));
        const Sample playing = measure(window, o.play);
        player.pause();
        idle(1500);
        const Sample paused = measure(window, o.pause);
        const Reference &ref = s.wide ? wideRef : narrowRef;
        const double cost = playing.cpu - paused.cpu;
        std::printf("%-22s %7.1f %% %8.1f %7.1f %% %8.1f %7.1f %% %8.1f %%\n", qPrintable(s.name), playing.cpu,
                    playing.fps, paused.cpu, paused.fps, cost, ref.moving.cpu - ref.still.cpu);
        std::fflush(stdout);
        pausedFps = std::max(pausedFps, paused.fps);
        if (s.deck && cost > worstDeckCost) {
            worstDeckCost = cost;
            worstDeck = s.name;
        } else if (!s.deck && cost > worstScreenCost) {
            worstScreenCost = cost;
            worstScreen = s.name;
        }
    }
    player.pause();
    std::printf("worst screen %s: %.1f %%; worst deck page %s: %.1f %%; paused: %.1f frames/s\n",
                qPrintable(worstScreen), std::max(0.0, worstScreenCost), qPrintable(worstDeck),
                std::max(0.0, worstDeckCost), pausedFps);
    return 0;
}
