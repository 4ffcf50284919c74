// The longest wait of the GUI thread while a backup is imported, for two documents: 2000 playlists with
// 500 px covers, and large 3000 px covers filling the document's size cap. "before": the document read on
// a worker and restored on the GUI thread, its covers made there one after the other; "after": the backup
// rows' import, whose workers make the covers, so the GUI thread only puts the stores in. Measured in the same run; an idle probe of
// the same length is the floor. Goal: under 100 ms after.
#include "StallProbe.h"
#include "System/BackupRig.h"
#include "System/ExportDocument.h"
#include "System/QuavoraExport.h"
#include "UI/Settings/BackupController.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdio>

namespace {

// A photo-like picture: a gradient with grain, so its JPEG is of a camera picture's size.
QByteArray photo(int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(240, 200, 80));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator grain(side);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int d = int(grain.bounded(9)) - 4;
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return out;
}

// A document of `count` playlists of ten songs, each with its own cover (the same picture); `count` 0:
// as many as fit under the size cap.
QByteArray document(const QByteArray &cover, int count) {
    const QString b64 = QString::fromLatin1(cover.toBase64());
    if (count == 0)
        count = int((ExportDocument::maxBytes - (qint64(1) << 20)) / (b64.size() + 4000));
    QuavoraExport e;
    e.format = QuavoraExport::formatName;
    e.version = QuavoraExport::currentVersion;
    e.exported = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
    e.playlistArt = QMap<QString, QString>();
    e.songMixes = QHash<QString, Mix>();
    for (int p = 0; p < count; ++p) {
        StemPlaylist l;
        l.id = QStringLiteral("P%1").arg(p);
        l.title = QStringLiteral("Playlist %1").arg(p);
        l.created = l.updated = e.exported;
        for (int i = 0; i < 10; ++i) {
            Track t;
            t.ratingKey = QStringLiteral("s1/%1").arg(p * 10 + i);
            t.title = QStringLiteral("Song %1").arg(p * 10 + i);
            t.artist = QStringLiteral("Artist");
            t.durationMs = 180000;
            l.items.push_back(StemPlaylistItem{QStringLiteral("u%1").arg(i), t, {}});
        }
        const QString name = QStringLiteral("P%1-cover.jpg").arg(p);
        l.artThumb = QStringLiteral("local:") + name;
        e.playlistArt->insert(name, b64);
        e.playlists.push_back(std::move(l));
    }
    return e.encoded();
}

struct Stall {
    double longestMs = 0, totalMs = 0;
    double cpuMs = 0;      // the most CPU time this thread spent in one gap (time blocked counts none)
    double unsharedMs = 0; // the longest gap the witness threads did not share: not the scheduler's
};

// The document read on a worker, then restored on this thread: the import as it was.
Stall before(const QByteArray &bytes) {
    BackupRig rig;
    StallProbe probe;
    auto decoded = std::make_shared<std::optional<QuavoraExport>>();
    QFuture<void> reading = QtConcurrent::run([&] { *decoded = QuavoraExport::decode(bytes); });
    runUntil([&] { return reading.isFinished(); }, 600000);
    // The covers made one after the other on this thread, as that import made them: no pool thread free.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    pool->reserveThread();
    (*decoded)->restore(*rig.lists, *rig.player, *rig.settings);
    pool->releaseThread();
    pool->setMaxThreadCount(threads);
    decoded->reset();
    runUntil([] { return false; }, 50); // what follows on this thread
    Stall s{probe.longest(), probe.elapsedMs(), probe.busiest().cpuMs, probe.longestUnshared()};
    rig.lists->flush();
    rig.player->waitForSongMixWrites();
    return s;
}

// The backup rows' import.
Stall after(const QString &path) {
    BackupRig rig;
    BackupController backup{BackupController::Sources{rig.lists.get(), rig.player.get(), rig.settings.get(), {}}};
    bool ok = false, done = false;
    QObject::connect(&backup, &BackupController::finished, [&](bool success) {
        ok = success;
        done = true;
    });
    StallProbe probe;
    backup.importFrom(path);
    runUntil([&] { return done; }, 600000);
    runUntil([] { return false; }, 50);
    Stall s{probe.longest(), probe.elapsedMs(), probe.busiest().cpuMs, probe.longestUnshared()};
    if (!ok)
        std::printf("  the import failed: %s\n", qPrintable(backup.message()));
    rig.lists->flush();
    rig.player->waitForSongMixWrites();
    return s;
}

// A probe over an idle loop of `ms`: what this machine's scheduler alone costs.
double idle(int ms) {
    StallProbe probe;
    runUntil([] { return false; }, ms);
    return probe.longest();
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // "--quick": smaller documents, for a look at the shape rather than the figures.
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    QTemporaryDir dir;
    const struct {
        const char *name;
        int side, count;
    } documents[] = {
        {"2000 playlists, 500 px covers", 500, quick ? 200 : 2000},
        {"3000 px covers up to the size cap", 3000, quick ? 30 : 0},
    };
    for (const auto &d : documents) {
        const QByteArray bytes = document(photo(d.side), d.count);
        const QString path = dir.filePath(QStringLiteral("backup.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        f.close();
        std::printf("%s: document %.1f MB (cap %.1f MB)\n", d.name, double(bytes.size()) / 1e6,
                    double(ExportDocument::maxBytes) / 1e6);
        std::fflush(stdout);
        const Stall old = before(bytes);
        const Stall now = after(path);
        const double floor = idle(int(std::min(now.totalMs, 5000.0)));
        std::printf("  longest GUI-thread wait: before %.1f ms (import %.0f ms), after %.1f ms (import %.0f ms), "
                    "idle %.1f ms; ratio after/before %.4f (goal: under 100 ms after)\n",
                    old.longestMs, old.totalMs, now.longestMs, now.totalMs, floor, now.longestMs / old.longestMs);
        std::printf("  this thread's own CPU time in one wait at most: before %.1f ms, after %.1f ms; not shared by "
                    "the witness threads: before %.1f ms, after %.1f ms\n",
                    old.cpuMs, now.cpuMs, old.unsharedMs, now.unsharedMs);
        std::fflush(stdout);
    }
    return 0;
}
