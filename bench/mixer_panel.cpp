// The mixer panel's cost while it meters. An offscreen window (software scene graph) shows the panel
// over six stems of a real engine playing at real time into the null output; a fader is dragged back and
// forth by synthetic mouse events for 10 s. Printed: the frame time p99 (afterAnimating to frameSwapped)
// and the GUI thread's CPU, against the same run with the meters off (play not wanted), as ratios.
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"
#include "Engine/BufferSource.h"
#include "Engine/NullAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Engine/TrackSession.h"
#include "FrameTimes.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/QuietEngineListener.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <time.h>

namespace {

// Counts only the thread that calls it, so the engine's own threads stay out of the figure. Only
// the difference of two readings taken on the same thread means anything.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Interleaved stereo with the same sample on both channels. The slow factor swings between 0.2 and
// 1.0 about every 1.3 s (2π × 9000 frames), so the level keeps changing but never passes the
// amplitude.
std::vector<float> tone(double freq, double amplitude, double seconds) {
    const qint64 n = qint64(seconds * 44100);
    std::vector<float> out(size_t(2 * n));
    for (qint64 k = 0; k < n; ++k)
        out[size_t(2 * k)] = out[size_t(2 * k + 1)] =
            float(amplitude * (0.6 + 0.4 * std::sin(k / 9000.0)) * std::sin(2 * M_PI * freq * double(k) / 44100));
    return out;
}

struct Run {
    double p99Ms = 0;
    double cpuSeconds = 0;
    int frames = 0;
};

// Needs a fader that is already laid out, and must run on the GUI thread: sendEvent delivers each
// event before it returns, so its handling lands in the CPU reading.
Run drag(QQuickView &view, QQuickItem *fader, int seconds) {
    FrameTimes times(view);
    // Taken once in scene coordinates; each move is an offset from this fixed point, so errors
    // don't add up as the handle travels.
    const QPointF origin = fader->mapToScene(QPointF(fader->width() * 0.5, fader->height() / 2));
    const auto send = [&](QEvent::Type type, QPointF at) {
        // A move names no button as its cause but reports the left one as held, which makes it a
        // drag and not a hover; the release reports none held.
        QMouseEvent e(type, at, at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &e);
    };
    const double cpu0 = threadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    send(QEvent::MouseButtonPress, origin);
    while (clock.elapsed() < seconds * 1000) {
        // The position follows the clock, not the number of moves: a sweep of 60 pixels either way
        // takes about 2.1 s however slowly frames come.
        const double t = double(clock.elapsed()) / 1000;
        send(QEvent::MouseMove, origin + QPointF(60 * std::sin(t * 3), 0));
        // Idle in the event loop between moves, so the thread's CPU is the panel's work.
        QEventLoop idle;
        // At most about 125 moves a second.
        QTimer::singleShot(8, &idle, &QEventLoop::quit);
        idle.exec();
    }
    send(QEvent::MouseButtonRelease, origin);
    Run r;
    // Read before the frame figures are worked out, so that work is not charged to the panel.
    r.cpuSeconds = threadCpuSeconds() - cpu0;
    r.frames = times.frames();
    r.p99Ms = times.p99();
    return r;
}

} // namespace

int main(int argc, char **argv) {
    DrawingBench bench(argc, argv);
    // Text that is no number, zero or a negative count gives 1 s.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    const QStringList names = {"vocals", "drums", "bass", "guitar", "piano", "other"};
    auto listener = std::make_shared<QuietEngineListener>();
    StemEngine engine(listener, std::make_unique<NullAudioOutput>());
    std::vector<std::shared_ptr<StemSource>> sources;
    // Two drags use twice the seconds; the rest covers loading and the waits. With 10 s a stem
    // lasts 35 s, and the amplitudes run from 0.05 to 0.30.
    for (int i = 0; i < names.size(); ++i)
        sources.push_back(std::make_shared<BufferSource>(44100, tone(220 + 110 * i, 0.05 * (i + 1), 3 * seconds + 5)));
    engine.load(std::make_shared<TrackSession>(1, names, std::move(sources)), true);

    UiFixture fixture(bench.home());
    // The callback holds the engine by reference, so the engine is declared before the fixture and
    // outlives it.
    fixture.player().setLevels([&engine](std::vector<float> &out) { return engine.levelsNow(out); });
    fixture.player().setStems(SourceKind::Stems, names);
    QQuickView view;
    fixture.attach(view.engine());
    RootModel root;
    root.setWindow(&view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Quavora/NowPlaying/MixerPanel.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        std::fprintf(stderr, "mixer_panel: the panel failed to load\n");
        return 1;
    }
    view.resize(390, 560);
    view.show();
    QQuickItem *fader = nullptr;
    // The drag's start point comes from the fader's geometry, so layout has to settle first.
    testutil::spinUntil(
        [&] {
            QQuickItem *row = FrameTimes::findItem(view.rootObject(), QStringLiteral("stem0"));
            fader = FrameTimes::findItem(row, QStringLiteral("fader"));
            return fader && fader->width() > 100 && row->y() > 0;
        },
        5000);
    if (!fader) {
        std::fprintf(stderr, "mixer_panel: no fader\n");
        return 1;
    }
    // Both runs should start with the engine already delivering levels.
    testutil::spinUntil(
        [&] {
            std::vector<float> l(8);
            return engine.levelsNow(l);
        },
        5000);

    fixture.player().setPlayWhenReady(false);
    const Run off = drag(view, fader, seconds);
    fixture.player().setPlayWhenReady(true);
    // Without this check a panel whose meters never started would compare two unmetered runs and
    // print a ratio near 1.
    QObject *mixer = view.rootObject()->property("mixer").value<QObject *>();
    if (!mixer || !mixer->property("ticking").toBool()) {
        std::fprintf(stderr, "mixer_panel: the meters do not run\n");
        return 1;
    }
    const Run on = drag(view, fader, seconds);

    std::printf("mixer_panel: %d s drag, six stems at real time\n", seconds);
    std::printf("  meters off: %d frames, p99 %.2f ms, GUI thread CPU %.3f s\n", off.frames, off.p99Ms, off.cpuSeconds);
    std::printf("  meters on:  %d frames, p99 %.2f ms, GUI thread CPU %.3f s\n", on.frames, on.p99Ms, on.cpuSeconds);
    std::printf("  frame p99 with meters: %.2f ms (goal < 8)\n", on.p99Ms);
    // The goals are only printed and don't change the exit code. 0.9 s off and 1.2 s on gives
    // 1.33; an unmeasurable off run gives 0.
    std::printf("  GUI CPU ratio on/off: %.2f (goal < 1.5)\n",
                off.cpuSeconds > 0 ? on.cpuSeconds / off.cpuSeconds : 0.0);
    engine.stop();
    return 0;
}
