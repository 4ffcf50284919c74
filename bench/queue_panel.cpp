// The queue panel with 1000 upcoming songs against 10: the model's build time, and the frame time p99
// (afterAnimating to frameSwapped) while the list is flicked up and down for a few seconds in an
// offscreen window (software scene graph). Printed as figures and ratios against the 10-song run.
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"
#include "FrameTimes.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/NowPlaying/QueueModel.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Microseconds per model build over a queue of `n` (the current item first).
double buildMicros(int n, int rounds) {
    FakePlayer player;
    player.setQueue(FakePlayer::items(n + 1), 0);
    QElapsedTimer t;
    t.start();
    int rows = 0;
    for (int i = 0; i < rounds; ++i) {
        QueueModel m(&player);
        rows += m.rowCount();
    }
    const double us = double(t.nsecsElapsed()) / 1e3 / rounds;
    return rows == n * rounds ? us : -1;
}

struct Run {
    double p99Ms = 0;
    int frames = 0;
};

Run flick(QQuickView &view, QQuickItem *list, int seconds) {
    FrameTimes times(view);
    QElapsedTimer clock;
    clock.start();
    int turn = 0;
    while (clock.elapsed() < seconds * 1000) {
        // A flick each 0.4 s, alternately down and up; frames are asked for even when nothing moves.
        if (clock.elapsed() / 400 >= turn) {
            QMetaObject::invokeMethod(list, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, turn % 2 ? 6000.0 : -6000.0));
            ++turn;
        }
        view.update();
        QEventLoop idle;
        QTimer::singleShot(4, &idle, &QEventLoop::quit);
        idle.exec();
    }
    Run r;
    r.frames = times.frames();
    r.p99Ms = times.p99();
    return r;
}

Run panelRun(UiFixture &fixture, int n, int seconds) {
    fixture.setQueue(n + 1, 0);
    QQuickView view;
    fixture.attach(view.engine());
    RootModel root;
    root.setWindow(&view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Quavora/NowPlaying/QueuePanel.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject())
        return {};
    view.resize(390, 700);
    view.show();
    QQuickItem *list = FrameTimes::findItem(view.rootObject(), QStringLiteral("queueList"));
    if (!list || !testutil::spinUntil(
                     [&] { return FrameTimes::findItem(view.rootObject(), QStringLiteral("queueRow0")); }, 5000))
        return {};
    return flick(view, list, seconds);
}

} // namespace

int main(int argc, char **argv) {
    DrawingBench bench(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 4;

    const double build10 = buildMicros(10, 2000);
    const double build1000 = buildMicros(1000, 200);
    UiFixture fixture(bench.home());
    const Run small = panelRun(fixture, 10, seconds);
    const Run big = panelRun(fixture, 1000, seconds);
    if (small.frames == 0 || big.frames == 0) {
        std::fprintf(stderr, "queue_panel: the panel did not draw\n");
        return 1;
    }
    std::printf("queue_panel: model build 10 songs %.1f us, 1000 songs %.1f us (ratio %.1f)\n", build10, build1000,
                build10 > 0 ? build1000 / build10 : 0.0);
    std::printf("  flick %d s, 10 songs:   %d frames, p99 %.2f ms\n", seconds, small.frames, small.p99Ms);
    std::printf("  flick %d s, 1000 songs: %d frames, p99 %.2f ms (goal < 8)\n", seconds, big.frames, big.p99Ms);
    std::printf("  frame p99 ratio 1000/10: %.2f\n", small.p99Ms > 0 ? big.p99Ms / small.p99Ms : 0.0);
    return 0;
}
