// The downloads screen over 10 000 records in 300 groups while 50 progress ticks a second (and a
// record change every half second) arrive for a few seconds: the GUI thread's busy time per second in
// the list's handlers, the rebuilds per second, and the frame time p99 (afterAnimating to
// frameSwapped) in an offscreen window (software scene graph). Printed against one full rebuild of
// the same list, measured in the same run.
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"
#include "FrameTimes.h"
#include "UI/Components/navigation/RootModel.h"
#include "UI/SearchRadioDownloads/DownloadsModel.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int kRecords = 10000;
constexpr int kGroups = 300;

// Every record in a group; a third done, the rest under way at some fraction.
void fill(FakeDownloads &d) {
    d.recs.clear();
    d.grps.clear();
    d.prog.clear();
    for (int g = 0; g < kGroups; ++g) {
        QStringList keys;
        for (int i = g; i < kRecords; i += kGroups) {
            const QString key = QStringLiteral("r%1").arg(i);
            d.putRecord(key, i % 3 == 0, std::nullopt, i);
            if (i % 3 != 0)
                d.prog.insert(key, float(i % 97) / 100.0f);
            keys << key;
        }
        d.putGroup(DownloadGroup::Kind(g % 4), QStringLiteral("g%1").arg(g), QStringLiteral("Group %1").arg(g),
                   g % 4 == 3 ? QStringLiteral("Artist") : QStringLiteral("Someone"), keys, g);
    }
    d.pinned = 12'300'000'000;
}

// Milliseconds of one full rebuild of the list, on average.
double rebuildMs(FakeDownloads &d, Settings *settings, int rounds) {
    DownloadsModel m(SearchRadioDownloadsDeps{.settings = settings, .downloads = &d});
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        d.announce();
        m.flush();
    }
    return double(t.nsecsElapsed()) / 1e6 / rounds;
}

// Milliseconds of one progress tick's handling by the list alone (no view), on average.
double tickMs(FakeDownloads &d, Settings *settings, int rounds) {
    DownloadsModel m(SearchRadioDownloadsDeps{.settings = settings, .downloads = &d});
    QStringList moving = d.prog.keys();
    QElapsedTimer t;
    qint64 ns = 0;
    for (int i = 0; i < rounds; ++i) {
        for (int k = 0; k < 200; ++k)
            d.prog[moving.at((i * 200 + k) % moving.size())] += 0.001f;
        t.start();
        d.tick();
        ns += t.nsecsElapsed();
    }
    return double(ns) / 1e6 / rounds;
}
} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir home;
    qputenv("QUAVORA_HOME", home.path().toUtf8());
    MemorySecretStore secrets;
    SecretStore::setStandard(&secrets);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    UiFixture fixture(home.path());
    FakeDownloads &d = fixture.downloads();
    fill(d);
    const double full = rebuildMs(d, fixture.settings(), 20);
    const double bareTick = tickMs(d, fixture.settings(), 200);

    QQuickView view;
    fixture.attach(view.engine());
    RootModel root;
    root.setWindow(&view);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Quavora/SearchRadioDownloads/DownloadsScreen.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        std::fprintf(stderr, "downloads_screen: the screen did not load\n");
        return 1;
    }
    view.resize(390, 844);
    view.show();
    auto *model = view.rootObject()->property("downloads").value<DownloadsModel *>();
    if (!model ||
        !testutil::spinUntil([&] { return FrameTimes::findItem(view.rootObject(), QStringLiteral("card0")); }, 5000)) {
        std::fprintf(stderr, "downloads_screen: no cards drawn\n");
        return 1;
    }

    // Busy time: the tick and change handlers run inside the emits; a rebuild runs from the model's
    // timer, between its reset signals.
    qint64 busyNs = 0, tickNs = 0, resetNs = 0;
    QElapsedTimer resetClock;
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, [&] { resetClock.start(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { resetNs += resetClock.nsecsElapsed(); });
    const int rebuildsBefore = model->rebuilds();
    QRandomGenerator rng(42);
    QStringList moving = d.prog.keys();
    FrameTimes times(view);
    QElapsedTimer clock;
    clock.start();
    int ticks = 0, changes = 0;
    while (clock.elapsed() < seconds * 1000) {
        if (clock.elapsed() >= ticks * 20) {
            for (int i = 0; i < 200; ++i) {
                const QString &k = moving.at(int(rng.bounded(moving.size())));
                float &p = d.prog[k];
                p = std::min(0.99f, p + 0.01f);
            }
            QElapsedTimer t;
            t.start();
            d.tick();
            tickNs += t.nsecsElapsed();
            ++ticks;
        }
        if (clock.elapsed() >= changes * 500) {
            d.recs[QStringLiteral("r%1").arg(changes * 3 % kRecords)].done = true;
            QElapsedTimer t;
            t.start();
            d.announce();
            busyNs += t.nsecsElapsed();
            ++changes;
        }
        view.update();
        QEventLoop idle;
        QTimer::singleShot(4, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const double secs = double(clock.elapsed()) / 1000.0;
    busyNs += tickNs + resetNs;
    const double busyPerSec = double(busyNs) / 1e6 / secs;
    const double rebuildsPerSec = double(model->rebuilds() - rebuildsBefore) / secs;
    std::printf("downloads_screen: %d records in %d groups, one full rebuild %.2f ms\n", kRecords, kGroups, full);
    std::printf("  %d ticks and %d record changes in %.1f s: GUI busy %.2f ms/s (%.2f full rebuilds' worth)\n", ticks,
                changes, secs, busyPerSec, full > 0 ? busyPerSec / full : 0.0);
    std::printf("  of which progress ticks %.2f ms/s (the list alone %.3f ms a tick), list resets (the view's too) "
                "%.2f ms/s\n",
                double(tickNs) / 1e6 / secs, bareTick, double(resetNs) / 1e6 / secs);
    std::printf("  rebuilds %.1f/s (goal at most 10), frames %d, p99 %.2f ms (goal < 8), p99/rebuild %.2f\n",
                rebuildsPerSec, times.frames(), times.p99(), full > 0 ? times.p99() / full : 0.0);
    return 0;
}
