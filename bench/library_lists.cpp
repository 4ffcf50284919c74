// The library lists over 100 000 songs of the fake Plex server on loopback:
// - the name order of 100 000 songs on a worker, against std::sort of the same title keys;
// - the longest GUI-thread stall (a 1 ms precise-timer probe) while the songs list pages all 500 pages,
//   re-sorts and toggles Stems Only, against the same probe idle for as long, the most CPU time the
//   GUI thread spent between two ticks, and the longest stall no thread that only sleeps (one free, one on
//   the CPU the GUI thread slept on) shared;
// - frame times (afterAnimating to frameSwapped, p99) scrolling through all 100 000 rows and jumping
//   A to Z and back (four passes), offscreen on the software renderer, against a one-Text delegate; each
//   jump's row must be on screen in the next frame;
// - the same frame times over a 5 000-entry server playlist page, and while a row is dragged through a
//   5 000-entry edit list, against the one-Text delegate; each with its mean frame beside.
//   library_lists [--step rows]
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/SecretStore.h"
#include "Core/Settings.h"
#include "FrameTimes.h"
#include "Plex/NameOrder.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "StallProbe.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Library/LetterIndex.h"
#include "UI/Library/SongsModel.h"
#include "UI/Playlists/PlaylistEditList.h"
#include "UI/Playlists/PlaylistPageModel.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/FakeLibraryFacts.h"
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/TestUtil.h"
#include "support/ui/UiFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr int rowHeight = 56;
constexpr int jumpPasses = 4;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "library_lists: %s\n", what);
    std::exit(1);
}

// Asks for a frame and waits until it was swapped.
bool nextFrame(QQuickWindow &window) {
    QEventLoop loop;
    const auto swapped =
        QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    window.update();
    loop.exec();
    QObject::disconnect(swapped);
    return t.elapsed() < 2000;
}

struct Scroll {
    double p99 = 0;
    double mean = 0; // steadier than the p99 of a few thousand frames
    int frames = 0;
    double jumpP99 = 0;
    int jumpsMissed = 0;
};

// The screens' song row, with its "..." (the menu is made only as it opens, so none is made here).
const QByteArray kTrackRow = "TrackRow { width: ListView.view.width; showArt: true; menuFor: (row) => null }";

// Scrolls a list of `delegate` rows over `model` from top to bottom, `step` rows a frame, then jumps to
// the first row of each letter.
Scroll scroll(UiFixture &fixture, TrackListModel *model, const QByteArray &delegate, int step,
              const LetterIndex::Firsts &firsts) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("List.qml"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        fail("cannot write the list");
    f.write("import QtQuick\nimport Quavora.Components\nListView {\n    required property TrackListModel songs\n"
            "    model: songs\n    reuseItems: true\n    delegate: ");
    f.write(delegate);
    f.write("\n}\n");
    f.close();
    QQuickView view;
    fixture.attach(view.engine());
    view.setInitialProperties({{QStringLiteral("songs"), QVariant::fromValue(model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(file));
    if (view.status() != QQuickView::Ready)
        fail("the list failed to load");
    view.resize(430, 932);
    view.show();
    QQuickItem *list = view.rootObject();
    for (int i = 0; i < 30; ++i) // the first delegates and the glyph cache
        nextFrame(view);

    Scroll out;
    {
        FrameTimes times(view);
        const double end = double(model->rowCount()) * rowHeight;
        for (double y = 0; y < end; y += double(step) * rowHeight) {
            list->setProperty("contentY", y);
            if (!nextFrame(view))
                fail("a frame did not come within 2 s");
        }
        out.p99 = times.p99();
        out.mean = times.mean();
        out.frames = times.frames();
    }
    // Four passes, down and back up: the p99 of one pass's 26 frames is its slowest frame.
    FrameTimes jumps(view);
    for (int at = 0; at < jumpPasses * LetterIndex::letterCount; ++at) {
        const int pass = at / LetterIndex::letterCount, inPass = at % LetterIndex::letterCount;
        const int slot = pass % 2 == 0 ? inPass : LetterIndex::letterCount - 1 - inPass;
        const int row = LetterIndex::jumpRow(firsts, slot);
        if (row < 0)
            continue;
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 0 /* ListView.Beginning */));
        if (!nextFrame(view))
            fail("a frame did not come within 2 s");
        int shown = -1;
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, shown), Q_ARG(qreal, 10),
                                  Q_ARG(qreal, list->property("contentY").toDouble() + rowHeight / 2.0));
        if (shown != row)
            ++out.jumpsMissed;
    }
    out.jumpP99 = jumps.p99();
    return out;
}

// Drags the first row of an edit list of `rows` entries to the bottom, `step` rows a frame, the list
// scrolling under it; the drop is one move.
Scroll drag(UiFixture &fixture, PlaylistEditList *rows, int step) {
    QQuickView view;
    fixture.attach(view.engine());
    view.setInitialProperties({{QStringLiteral("edit"), QVariant::fromValue(rows)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl(QStringLiteral("qrc:/Quavora/Playlists/PlaylistEditView.qml")));
    if (view.status() != QQuickView::Ready)
        fail("the edit list failed to load");
    view.resize(430, 932);
    view.show();
    QQuickItem *list = view.rootObject();
    for (int i = 0; i < 30; ++i)
        nextFrame(view);
    Scroll out;
    QMetaObject::invokeMethod(list, "beginDrag", Q_ARG(QVariant, 0));
    {
        FrameTimes times(view);
        const double end = double(rows->rowCount() - 1) * rowHeight;
        for (double y = 0; y < end; y += double(step) * rowHeight) {
            list->setProperty("contentY", y);
            QMetaObject::invokeMethod(list, "dragBy", Q_ARG(QVariant, 0.0), Q_ARG(QVariant, double(rowHeight)),
                                      Q_ARG(QVariant, y + rowHeight * 3.0));
            if (!nextFrame(view))
                fail("a frame did not come within 2 s");
        }
        out.p99 = times.p99();
        out.mean = times.mean();
        out.frames = times.frames();
    }
    QMetaObject::invokeMethod(list, "endDrag");
    nextFrame(view);
    return out;
}

} // namespace

int main(int argc, char **argv) {
    int step = 8, artists = 100;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--step") == 0 && i + 1 < argc)
            step = std::max(1, QByteArray(argv[++i]).toInt());
        else if (qstrcmp(argv[i], "--artists") == 0 && i + 1 < argc)
            artists = std::max(1, QByteArray(argv[++i]).toInt());
    DrawingBench bench(argc, argv, true);

    // 100 artists (or --artists) x 10 albums x 100 songs.
    FakePeer peer;
    FakePlex::Options o;
    o.sections = {FakePlex::music("1", artists, 10, 100)};
    FakePlex fake(peer, o);
    QTemporaryDir dir;
    Settings settings(dir.filePath("prefs"));
    Http http(6, 30, dir.filePath("http"));
    ServerList::setServers(settings, {fake.server()});
    PlexClient plex(&http, &settings);
    LibraryCalls calls;
    calls.tracksPage = [&](qint64 start, int size, QString sort) { return plex.tracksPage(start, size, sort); };
    calls.libraryKey = [&] { return ServerList::libraryKey(settings); };

    UiFixture fixture(bench.home());
    FakeLibraryFacts &facts = fixture.facts();
    // Every fifth song has stems.
    const QStringList keys = fake.trackKeys(QStringLiteral("1"));
    QSet<QString> withStems;
    for (int i = 0; i < keys.size(); i += 5)
        withStems.insert(keys[i]);
    facts.setIndex(false, withStems);

    // Through the songs list's work, then the GUI thread idle for as long.
    SongsModel songs(LibraryDeps{.calls = calls, .settings = &settings, .facts = &facts});
    QList<Track> all;
    double workLongest = 0, workP99 = 0, pagingLongest = 0, workMs = 0, workUnshared = 0;
    StallProbe::Gap busiest, longestGap;
    const char *longestIn = "paging";
    const char *busiestIn = "paging";
    int pages = 0;
    {
        StallProbe work;
        songs.start();
        if (!runUntil([&] { return songs.rowCount() > 0 && !songs.loading(); }, 30000))
            fail("the first page did not come");
        pages = 1;
        while (songs.rowCount() < songs.total()) {
            const int before = songs.rowCount();
            songs.rowShown(before - 1);
            if (!runUntil([&] { return songs.rowCount() > before && !songs.loading(); }, 30000))
                fail("a page did not come");
            ++pages;
        }
        pagingLongest = workLongest = work.longest();
        workP99 = work.p99();
        busiest = work.busiest();
        longestGap = work.longestGap();
        workMs = work.elapsedMs();
        workUnshared = work.longestUnshared();
    }
    all = songs.tracks(); // the rows as shown, for the order and the scroll below; not measured
    {
        StallProbe work;
        songs.sort()->pick(1); // Artist
        if (!runUntil([&] { return songs.rowCount() == SongsModel::pageSize && !songs.loading(); }, 30000))
            fail("the re-sorted list did not come");
        songs.filter()->setStemsOnly(true);
        if (!runUntil([&] { return songs.rowCount() > 0 && !songs.loading(); }, 30000))
            fail("the stems-only list did not come");
        songs.filter()->setStemsOnly(false);
        if (!runUntil([&] { return songs.rowCount() >= SongsModel::pageSize && !songs.loading(); }, 30000))
            fail("the list did not come back");
        workLongest = std::max(workLongest, work.longest());
        workP99 = std::max(workP99, work.p99());
        if (work.busiest().cpuMs > busiest.cpuMs) {
            busiest = work.busiest();
            busiestIn = "re-sorting and filtering";
        }
        if (work.longestGap().gapMs > longestGap.gapMs) {
            longestGap = work.longestGap();
            longestIn = "re-sorting and filtering";
        }
        workMs += work.elapsedMs();
        workUnshared = std::max(workUnshared, work.longestUnshared());
    }
    double idleLongest = 0, idleP99 = 0, idleUnshared = 0;
    {
        StallProbe idle;
        runUntil([] { return false; }, int(workMs));
        idleLongest = idle.longest();
        idleP99 = idle.p99();
        idleUnshared = idle.longestUnshared();
    }
    std::printf("library_lists: %lld songs in %d pages\n", qlonglong(all.size()), pages);
    std::printf("  GUI-thread stall paging, re-sorting and filtering: longest %.2f ms (paging alone %.2f ms), p99 "
                "%.2f ms; idle for as long (%.0f s): longest %.2f ms, p99 %.2f ms\n",
                workLongest, pagingLongest, workP99, workMs / 1e3, idleLongest, idleP99);
    std::printf("  most GUI-thread CPU time between two ticks: %.2f ms (goal under 8)\n", busiest.cpuMs);
    std::printf("  longest GUI-thread stall no sleeping witness (free, or on the CPU it slept on) shared: "
                "%.2f ms (goal under 8); idle %.2f ms\n",
                workUnshared, idleUnshared);
    const auto tell = [](const char *what, const char *in, const StallProbe::Gap &g) {
        std::printf("    %s (%s, %.1f s in, at %.4f): %.2f ms long, CPU %.2f ms; user %.1f ms, kernel %.1f ms, %ld "
                    "minor and %ld major page faults, %ld waits, %ld times preempted\n",
                    what, in, g.atMs / 1e3, g.monotonicS, g.gapMs, g.cpuMs, g.usage.userMs, g.usage.systemMs,
                    g.usage.minorFaults, g.usage.majorFaults, g.usage.waits, g.usage.preempted);
    };
    tell("the busiest gap", busiestIn, busiest);
    tell("the longest gap", longestIn, longestGap);

    // The name order on a worker against the plain order of the same titles; the best of three each.
    // In a shuffled order: the server's order is already sorted.
    QList<Track> mixed = all;
    std::shuffle(mixed.begin(), mixed.end(), std::mt19937(7));
    QStringList titles, mixedTitles;
    titles.reserve(all.size());
    for (const Track &t : std::as_const(all))
        titles.push_back(t.title);
    for (const Track &t : std::as_const(mixed))
        mixedTitles.push_back(t.title);
    double ordered = 1e9, plain = 1e9;
    for (int run = 0; run < 3; ++run) {
        // Each side gets a list of its own before the clock starts: the facade hands the sort a list it
        // owns alone, and a shared one would be copied whole by the first write.
        QList<Track> own = mixed;
        own.detach();
        QElapsedTimer t;
        t.start();
        QFuture<QList<Track>> sorting = QtConcurrent::run([copy = std::move(own)]() mutable {
            return NameOrder::sorted(std::move(copy), false, [](const Track &x) { return x.title; });
        });
        const QList<Track> sorted = sorting.result();
        ordered = std::min(ordered, double(t.nsecsElapsed()) / 1e6);
        if (sorted.size() != all.size())
            fail("the name order lost songs");
        QStringList copy = mixedTitles;
        copy.detach();
        t.restart();
        std::sort(copy.begin(), copy.end());
        plain = std::min(plain, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("  name order of %lld songs on a worker %.1f ms; std::sort of the titles %.1f ms; ratio %.2f (goal "
                "within 4)\n",
                qlonglong(all.size()), ordered, plain, plain > 0 ? ordered / plain : 0.0);

    // The rows as the songs screen draws them, against one Text a row.
    TrackListModel model(&fixture.player(), &facts);
    model.setShowArt(true);
    model.setTracks(all);
    const LetterIndex::Firsts firsts = LetterIndex::firstRows(titles);
    const Scroll rows = scroll(fixture, &model, kTrackRow, step, firsts);
    const Scroll text = scroll(fixture, &model,
                               "Text { required property string title; width: ListView.view.width; height: 56;"
                               " text: title; textFormat: Text.PlainText }",
                               step, firsts);
    std::printf("  scrolling %lld rows, %d a frame (%d frames): TrackRow p99 %.2f ms (goal under 8); one Text "
                "p99 %.2f ms; ratio %.2f\n",
                qlonglong(all.size()), step, rows.frames, rows.p99, text.p99, text.p99 > 0 ? rows.p99 / text.p99 : 0.0);
    std::printf("    mean frame: TrackRow %.2f ms, one Text %.2f ms; ratio %.2f\n", rows.mean, text.mean,
                text.mean > 0 ? rows.mean / text.mean : 0.0);
    std::printf("  A-Z jumps, %d passes: TrackRow p99 %.2f ms, one Text p99 %.2f ms; ratio %.2f; jumps not on screen "
                "next frame: %d\n",
                jumpPasses, rows.jumpP99, text.jumpP99, text.jumpP99 > 0 ? rows.jumpP99 / text.jumpP99 : 0.0,
                rows.jumpsMissed);

    // A 5 000-entry server playlist page's rows, and a drag through its edit list.
    QList<Track> entries = all.mid(0, 5000);
    for (qsizetype i = 0; i < entries.size(); ++i)
        entries[i].playlistItemId = i + 1;
    LibraryCalls pageCalls;
    pageCalls.playlistTracks = [entries](QString) -> QCoro::Task<QList<Track>> { co_return entries; };
    PlaylistPageModel page(PlaylistsDeps{.calls = pageCalls, .player = &fixture.player(), .facts = &facts});
    Playlist big;
    big.ratingKey = QStringLiteral("s1~big");
    big.title = QStringLiteral("Big");
    page.setPlaylist(big);
    page.start();
    LetterIndex::Firsts noLetters;
    noLetters.fill(-1);
    if (!runUntil([&] { return page.count() == int(entries.size()); }, 10000))
        fail("the playlist page did not load");
    const Scroll pageRows = scroll(fixture, &page, kTrackRow, step, noLetters);
    const Scroll pageText = scroll(fixture, &page,
                                   "Text { required property string title; width: ListView.view.width; height: 56;"
                                   " text: title; textFormat: Text.PlainText }",
                                   step, noLetters);
    page.beginEdit();
    const Scroll dragged = drag(fixture, page.edit(), step);
    bool movedToEnd = page.edit()->order().size() == int(entries.size()) && page.edit()->order().first() != 0;
    std::printf("  playlist page of %lld entries: TrackRow p99 %.2f ms (goal under 8); one Text p99 %.2f ms;"
                " ratio %.2f\n",
                qlonglong(entries.size()), pageRows.p99, pageText.p99,
                pageText.p99 > 0 ? pageRows.p99 / pageText.p99 : 0.0);
    std::printf("    mean frame: TrackRow %.2f ms, one Text %.2f ms; ratio %.2f\n", pageRows.mean, pageText.mean,
                pageText.mean > 0 ? pageRows.mean / pageText.mean : 0.0);
    std::printf("  dragging a row through the %lld-entry edit list (%d frames): p99 %.2f ms (goal under 8); ratio to"
                " one Text %.2f; dropped %s\n",
                qlonglong(entries.size()), dragged.frames, dragged.p99,
                pageText.p99 > 0 ? dragged.p99 / pageText.p99 : 0.0, movedToEnd ? "as one move" : "nowhere");
    std::printf("    mean frame: %.2f ms; ratio to one Text %.2f\n", dragged.mean,
                pageText.mean > 0 ? dragged.mean / pageText.mean : 0.0);
    return rows.jumpsMissed == 0 && movedToEnd ? 0 : 1;
}
