// The backup document of a large library: 200 stem playlists of 500 songs each, 500 saved song mixes and
// 50 covers of 300 KB. Export (capture and encode) and import (decode and restore, covers written to disk)
// against a bare QJsonDocument parse of the same bytes, measured in the same run. Goal: under 200 ms each.
#include "System/BackupRig.h"
#include "System/QuavoraExport.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// One rig is filled with synthetic data and encoded once. The export benchmark captures that rig
// again on each pass, while the import and the bare parse both read the shared encoded bytes, the
// import restoring them into a second rig. A custom reporter keeps each benchmark's wall time,
// from which main prints the ratios. The globals must therefore be set before the benchmarks run,
// and the rig pointers are valid only inside main's inner block.
constexpr int playlistCount = 200, itemsPer = 500, coverCount = 50, coverBytes = 300 * 1024;

BackupRig *source = nullptr;
BackupRig *target = nullptr;
QByteArray bytes;
// Keyed by the bare function name, without the suffixes that options such as MinTime add to the
// printed name, so main can look results up by plain name.
std::map<std::string, double> msPerRun;

// Varies with n so that neighbouring songs differ: n = 21 gives vocals 1.0 (21 % 11 = 10) with its
// first flag set, and drums with its second flag set.
Mix mixOf(int n) {
    Mix m;
    m.insert(QStringLiteral("vocals"), StemSetting{float(n % 11) / 10.f, n % 3 == 0, false});
    m.insert(QStringLiteral("drums"), StemSetting{0.8f, false, n % 7 == 0});
    m.insert(QStringLiteral("bass"), StemSetting{0.6f, false, false});
    return m;
}

void fill(BackupRig &rig) {
    QList<StemPlaylist> lists;
    const QDateTime created(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
    QDir().mkpath(rig.artDir());
    for (int p = 0; p < playlistCount; ++p) {
        StemPlaylist list;
        list.id = QStringLiteral("P%1").arg(p);
        list.title = QStringLiteral("Playlist %1").arg(p);
        list.created = created.addSecs(p);
        list.updated = created.addSecs(p + 60);
        for (int i = 0; i < itemsPer; ++i) {
            Track t;
            // Unique across all playlists: song 4 of playlist 2 is 1004, and the last song is
            // 99999.
            const int n = p * itemsPer + i;
            t.ratingKey = QStringLiteral("s1/%1").arg(n);
            t.title = QStringLiteral("Song number %1").arg(n);
            t.artist = QStringLiteral("Artist %1").arg(n % 97);
            t.album = QStringLiteral("Album %1").arg(n % 211);
            t.albumKey = QStringLiteral("s1/a%1").arg(n % 211);
            t.durationMs = 180000 + n;
            t.thumb = QStringLiteral("s1//library/metadata/%1/thumb/1700000000").arg(n % 211);
            t.partKey = QStringLiteral("s1//library/parts/%1/1700000000/file.flac").arg(n);
            list.items.push_back(StemPlaylistItem{QStringLiteral("u%1").arg(i), t, mixOf(n)});
        }
        if (p < coverCount) {
            QByteArray cover(coverBytes, Qt::Uninitialized);
            // Seeding by playlist number makes every run write the same bytes, yet gives each
            // cover its own. The buffer starts uninitialised, and its 307200 bytes divide evenly
            // into 76800 words, so none stays unset.
            QRandomGenerator gen(p);
            gen.fillRange(reinterpret_cast<quint32 *>(cover.data()), cover.size() / 4);
            const QString name = QStringLiteral("cover-%1.jpg").arg(p);
            QFile f(QDir(rig.artDir()).filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write(cover);
            list.artThumb = QStringLiteral("local:") + name;
        }
        lists.push_back(std::move(list));
    }
    rig.lists->restore(lists);
    // Keys step by 7, from s1/0 to s1/3493, so they match songs in the first seven playlists.
    QHash<QString, Mix> mixes;
    for (int n = 0; n < 500; ++n)
        mixes.insert(QStringLiteral("s1/%1").arg(n * 7), mixOf(n));
    rig.player->importSongMixes(mixes);
    rig.lists->flush();
}

void exportDocument(benchmark::State &state) {
    for (auto _ : state) {
        QByteArray out = QuavoraExport::capture(*source->lists, *source->player, *source->settings).encoded();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB"] = double(bytes.size()) / 1e6;
}
// Wall time, so that waiting on disk or on other threads counts too.
BENCHMARK(exportDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void importDocument(benchmark::State &state) {
    for (auto _ : state) {
        // The target is not emptied between passes, so later passes restore over what earlier ones
        // left.
        const auto restored = QuavoraExport::decode(bytes).restore(*target->lists, *target->player, *target->settings);
        benchmark::DoNotOptimize(restored);
    }
}
BENCHMARK(importDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void bareParse(benchmark::State &state) {
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc.isObject());
    }
}
BENCHMARK(bareParse)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &r : runs)
            if (r.iterations > 0)
                msPerRun[r.run_name.function_name] = r.real_accumulated_time * 1000.0 / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv) {
    // Must precede the application object, which picks its platform plugin on construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    {
        BackupRig from;
        BackupRig into;
        fill(from);
        source = &from;
        target = &into;
        bytes = QuavoraExport::capture(*from.lists, *from.player, *from.settings).encoded();
        std::printf("document: %.1f MB\n", double(bytes.size()) / 1e6);

        benchmark::Initialize(&argc, argv);
        Reporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        // The last import may leave writes pending; they finish here, before the rigs are
        // destroyed.
        into.lists->flush();
        into.player->waitForSongMixWrites();
    }
    // Stays 0 when a benchmark filter leaves bareParse out; the summary is then skipped, which
    // avoids dividing by zero.
    const double parse = msPerRun["bareParse"];
    if (parse > 0)
        for (const char *name : {"exportDocument", "importDocument"})
            std::printf("%s: %.1f ms, bare parse %.1f ms, ratio %.1fx (goal: under 200 ms)\n", name, msPerRun[name],
                        parse, msPerRun[name] / parse);
    return 0;
}
