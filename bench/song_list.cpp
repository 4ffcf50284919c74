// Long song lists: building a TrackListModel of 100 000 songs (against copying the same tracks into a
// QList), then scrolling TrackRow delegates over 10 000 rows a fixed step per frame (against a ListView of
// empty delegates of the same size), offscreen on the software renderer with the basic render loop. The
// facts hold a 100 000-entry stem index, 5 000 download records and one progress ticking at 10 Hz.
//   song_list [--step pixels] [--build-only]
#include "Stems/StemIndex.h"
#include "UI/Components/rows/TrackListModel.h"
#include "UI/Components/services/App.h"
#include "UI/Components/services/LibraryFacts.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/FakeArtImages.h"
#include "support/FakePlayer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
constexpr int songCount = 100000;
constexpr int downloadCount = 5000;
// The number of rows scrolled past, not the length of the list. At 56 pixels a row the scroll ends
// at 560 000, well inside the 5 600 000 pixels that the 100 000 songs take up.
constexpr int scrollRows = 10000;
// Must agree with the literal height of 56 in the empty delegate below, since the scroll distance
// is computed from this constant.
constexpr int rowHeight = 56;

// Twelve songs to an album and ten albums to an artist. Song 125 gives "Artist 1/Album 10/6 Song
// 125.flac".
QString path(int i) {
    return QStringLiteral("Artist %1/Album %2/%3 Song %4.flac").arg(i / 120).arg(i / 12).arg(i % 12 + 1).arg(i);
}

// The facts a running program gives, over a real stem index.
class BenchFacts final : public LibraryFacts {
public:
    explicit BenchFacts(QList<StemEntry> entries) : index_(std::move(entries)) {}
    bool stemIndexEmpty() const override { return index_.entries().isEmpty(); }
    bool hasStems(const Track &t) const override {
        // A track without a file counts as having no stems, and is turned away before the optional
        // is read. The cast lets this const override search the index through a non-const
        // reference.
        return t.partFile && const_cast<StemIndex &>(index_).find(*t.partFile, t.durationMs) != nullptr;
    }
    std::optional<StemState> stemState(const Track &) const override { return std::nullopt; }
    // Only the key last passed to tick() has progress; other songs get nullopt.
    std::optional<float> progress(const QString &key) const override {
        return key == ticking_ ? std::optional<float>(progress_) : std::nullopt;
    }
    bool downloaded(const QString &key) const override { return done_.contains(key); }
    bool coverageReady() const override { return true; }
    std::optional<Coverage> albumCoverage(const QString &) const override { return std::nullopt; }
    std::optional<Coverage> artistCoverage(const QString &) const override { return std::nullopt; }
    std::optional<DownloadGroup> downloadGroup(const QString &) const override { return std::nullopt; }
    QList<DownloadRecord> looseRecords() const override { return {}; }
    void download(const DownloadGroup &, const QList<Track> &) override {}
    void removeGroup(const QString &) override {}
    void remove(const QList<Track> &) override {}

    void setDone(QSet<QString> done) { done_ = std::move(done); }
    // The key and value are stored before the signal, so a slot that calls progress() at once
    // reads the new value. Progress climbs by 0.01 a call and returns to 0 on the call after it
    // reaches 1, so at 10 Hz one sweep takes about ten seconds.
    void tick(const QString &key) {
        ticking_ = key;
        progress_ = progress_ >= 1 ? 0 : progress_ + 0.01f;
        emit downloadChanged(key);
    }

private:
    StemIndex index_;
    QSet<QString> done_;
    QString ticking_;
    float progress_ = 0;
};

// Nearest rank on a sorted copy, so the caller's frame order is kept. With 10 samples, p 0.5 gives
// 4.5 + 0.5, index 5, and p 0.99 gives 8.91 + 0.5, cut to index 9. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// One entry per measured frame, from afterAnimating to frameSwapped, in milliseconds.
struct Frames {
    std::vector<double> ms;
};

// Scrolls `source` (a ListView over `model`) by `step` pixels a frame until `rows` rows went by.
Frames scroll(const QByteArray &source, TrackListModel *model, int step, int rows) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("List.qml"));
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(source);
    f.close();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    // Has to come before setSource: `songs` is a required property, and the root object can't be
    // created without a value for it.
    view.setInitialProperties({{QStringLiteral("songs"), QVariant::fromValue(model)}});
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(file));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "song_list: the list failed to load\n");
        std::exit(1);
    }
    // The root list is resized with the view, so 932 pixels show about 17 rows at a time.
    view.resize(430, 932);
    view.show();
    QQuickItem *list = view.rootObject();
    const double end = double(rows) * rowHeight;
    Frames out;
    QElapsedTimer clock;
    clock.start();
    // Negative means that no frame is open; a swap that finds it so adds no sample.
    qint64 started = -1;
    int warm = 30; // frames before measuring: the first delegates and the glyph cache
    QEventLoop loop;
    // With the basic render loop the frame is drawn on the GUI thread, so both handlers and the
    // locals they capture by reference stay on one thread and need no lock.
    QObject::connect(
        &view, &QQuickWindow::afterAnimating, &view, [&] { started = clock.nsecsElapsed(); }, Qt::DirectConnection);
    // Each swap causes the next frame, which keeps the scroll going without a timer: moving
    // contentY makes the list dirty. During warm-up nothing moves, so update() has to ask for the
    // frame.
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            if (started >= 0 && warm <= 0)
                out.ms.push_back(double(clock.nsecsElapsed() - started) / 1e6);
            started = -1;
            if (warm > 0) {
                --warm;
                view.update();
                return;
            }
            // With the default step of 224 pixels, contentY runs from 0 to 559 776, which makes
            // 2500 frames; the next position would be 560 000 and ends the loop.
            const double y = list->property("contentY").toDouble() + step;
            if (y >= end) {
                loop.quit();
                return;
            }
            list->setProperty("contentY", y);
        },
        Qt::DirectConnection);
    // Asks for the first frame once the event loop runs; the swap handler drives the rest.
    QTimer::singleShot(0, &view, [&] { view.update(); });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        std::fprintf(stderr, "song_list: the scroll did not finish within 10 minutes\n");
        loop.quit();
    });
    // On timeout the loop quits and the frames gathered so far are still returned.
    deadline.start(600000);
    loop.exec();
    return out;
}
} // namespace

int main(int argc, char **argv) {
    int step = 4 * rowHeight;
    bool buildOnly = false;
    // A step that is zero, negative or not a number becomes 1, because the scroll only ends if
    // contentY grows. A trailing --step without a value is ignored.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--step") == 0 && i + 1 < argc)
            step = std::max(1, QByteArray(argv[++i]).toInt());
        else if (qstrcmp(argv[i], "--build-only") == 0)
            buildOnly = true;
    }
    // Qt reads the platform when QGuiApplication is constructed, so this must be set earlier. A
    // platform chosen by the caller is kept, while the renderer and render loop below are forced.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("QSG_RENDER_LOOP", "basic");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The library and the services around it.
    QList<Track> tracks;
    QList<StemEntry> entries;
    tracks.reserve(songCount);
    entries.reserve(songCount);
    QSet<QString> done;
    for (int i = 0; i < songCount; ++i) {
        Track t;
        t.ratingKey = QStringLiteral("s1~%1").arg(i);
        t.title = QStringLiteral("Song %1").arg(i);
        t.artist = QStringLiteral("Artist %1").arg(i / 120);
        t.album = QStringLiteral("Album %1").arg(i / 12);
        t.durationMs = 180000 + (i % 60) * 1000;
        t.thumb = QStringLiteral("s1~/library/metadata/%1/thumb").arg(i / 12);
        // The track's path has a /music/ root that the index entry's source lacks, so the two
        // agree only in their tail.
        t.partFile = QStringLiteral("/music/") + path(i);
        tracks << t;
        StemEntry e;
        // Every eighth song has no stems: its row shows a tag.
        e.key = QStringLiteral("k%1").arg(i);
        e.source = i % 8 == 0 ? QStringLiteral("elsewhere/%1.flac").arg(i) : path(i);
        e.duration = t.durationMs / 1000.0;
        entries << e;
        // 100 000 / 5 000 is 20, so songs 0, 20, 40 and so on are marked as downloaded.
        if (i % (songCount / downloadCount) == 0)
            done.insert(t.ratingKey);
    }
    // The entries are moved into the facts and must not be used afterwards; `tracks` stays whole
    // for the builds below.
    BenchFacts facts(std::move(entries));
    facts.setDone(done);
    FakePlayer player;
    player.setCurrent(QStringLiteral("s1~3"));
    player.setPlayWhenReady(true);
    FakeArtImages images;
    // The services are pointers to locals declared before the App, so they are destroyed after it.
    App::Services s;
    s.player = &player;
    s.images = &images;
    s.facts = &facts;
    s.artUrl = [](const QString &thumb, int px) -> std::optional<QUrl> {
        return QUrl(QStringLiteral("http://127.0.0.1:1/art/%1?px=%2").arg(thumb).arg(px));
    };
    App appServices(std::move(s));

    // Model build against a plain copy of the same tracks; the best of five runs each.
    double copyMs = 1e9, buildMs = 1e9;
    TrackListModel model(&player, &facts);
    model.setShowArt(true);
    // Tracks are appended one by one because assigning the QList would only share its data and
    // time no copying. The copy lives until the end of the run, so freeing it falls outside both
    // timings.
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        QList<Track> copy;
        copy.reserve(tracks.size());
        for (const Track &track : tracks)
            copy.append(track);
        copyMs = std::min(copyMs, double(t.nsecsElapsed()) / 1e6);
        t.restart();
        model.setTracks(tracks);
        buildMs = std::min(buildMs, double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("model build, %d songs: %.1f ms (goal under 50 ms); copying into a QList: %.1f ms; ratio %.2f\n",
                songCount, buildMs, copyMs, buildMs / copyMs);

    if (buildOnly)
        return 0;

    // A download whose progress ticks at 10 Hz the whole time.
    QTimer ticker;
    // Fires inside the event loop that scroll() runs, so both scrolls carry the same ticking load.
    QObject::connect(&ticker, &QTimer::timeout, &facts, [&] { facts.tick(QStringLiteral("s1~40")); });
    ticker.start(100);

    const QByteArray rowsQml = R"(import QtQuick
import Quavora.Components
ListView {
    required property TrackListModel songs
    model: songs
    reuseItems: true
    delegate: TrackRow { width: ListView.view.width; showArt: true }
})";
    // Differs from the list above only in its delegate, so the ratio of the two shows what
    // TrackRow adds.
    const QByteArray emptyQml = R"(import QtQuick
import Quavora.Components
ListView {
    required property TrackListModel songs
    model: songs
    reuseItems: true
    delegate: Item { width: ListView.view.width; height: 56 }
})";
    const Frames empty = scroll(emptyQml, &model, step, scrollRows);
    const Frames rows = scroll(rowsQml, &model, step, scrollRows);
    const double e50 = percentile(empty.ms, 0.5), e99 = percentile(empty.ms, 0.99);
    const double r50 = percentile(rows.ms, 0.5), r99 = percentile(rows.ms, 0.99);
    std::printf(
        "scrolling %d rows by %d px a frame (%zu frames): TrackRow p50 %.2f ms, p99 %.2f ms (goal p99 under 8 ms)\n",
        scrollRows, step, rows.ms.size(), r50, r99);
    // A ratio is printed as 0 when its reference percentile is 0, as it is when no frame was
    // measured.
    std::printf("empty ListView of the same size (%zu frames): p50 %.2f ms, p99 %.2f ms; ratio p50 %.2f, p99 %.2f\n",
                empty.ms.size(), e50, e99, e50 > 0 ? r50 / e50 : 0.0, e99 > 0 ? r99 / e99 : 0.0);
    return 0;
}
