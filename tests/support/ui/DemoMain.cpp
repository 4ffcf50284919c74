// quavora-demo: the program over a fake Plex library (2 artists x 2 albums x 4 songs) and a fake stem
// server on 127.0.0.1, with tones rendered once by ffmpeg (kept in the build folder), in a throw-away
// home and keyring removed at exit, also on SIGTERM or SIGINT.   quavora-demo [--smoke]
// --smoke: exits 0 once the first frame is drawn and the first song plays from its six stems, 1 after 60 s.
// Without it the library's first four songs are queued, paused, so the now-playing screen has a song.
#include "App/AppGraph.h"
#include "App/BuildInfo.h"
#include "App/Shell.h"
#include "Core/MemorySecretStore.h"
#include "Core/Paths.h"
#include "Core/QuitOnSignal.h"
#include "Core/SecretStore.h"
#include "Core/Settings.h"
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "Playback/PlaybackManager.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemIndex.h"
#include "Stems/StemServer.h"
#include "UI/Shell/QmlPlugins.h"
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {
const QStringList kStems = {QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                            QStringLiteral("guitar"), QStringLiteral("piano"), QStringLiteral("other")};

struct Song {
    QString key; // rating key
    QString title;
    QString file;    // path on the media server
    QString source;  // the same file as the stem server names it: under its own root
    QString partKey; // where the media server serves it
    double seconds = 0;
    QString stemKey; // folder on the stem server
};

QList<Song> songsOf(const FakePlex &plex) {
    QList<Song> out;
    for (const QString &key : plex.trackKeys(QStringLiteral("1"))) {
        const QJsonObject item = plex.item(key);
        const QJsonObject part =
            item.value("Media").toArray().at(0).toObject().value("Part").toArray().at(0).toObject();
        Song s;
        s.key = key;
        s.title = item.value("title").toString();
        s.file = part.value("file").toString();
        // The stem server knows the file below its own music folder, as "Artist/Album/01 Title.flac".
        s.source = s.file.section(u'/', -3);
        s.partKey = part.value("key").toString();
        s.seconds = item.value("duration").toDouble() / 1000.0;
        s.stemKey = QStringLiteral("%1/%2/%3")
                        .arg(item.value("grandparentTitle").toString(), item.value("parentTitle").toString(), s.title);
        out << s;
    }
    // In the library's title order, the order the demo queues them in: the first songs are the ones with stems.
    std::stable_sort(out.begin(), out.end(), [](const Song &a, const Song &b) {
        return QString::compare(a.title, b.title, Qt::CaseInsensitive) < 0;
    });
    return out;
}

// A tone the cache lacks: rendered before the program starts.
struct ToneJob {
    QString path;
    double hz = 0;
    double seconds = 0;
};

// One tone file per song and part, the song's length; rendered once, reused from the cache after.
QString tone(const QString &cache, const Song &song, int part, QList<ToneJob> &missing) {
    const QString path = QStringLiteral("%1/%2-%3.flac").arg(cache, QString(song.key).replace(u'/', u'_')).arg(part);
    if (!QFileInfo::exists(path))
        missing << ToneJob{path, 110.0 * (1 + part) + song.seconds, song.seconds};
    return path;
}

// This process's unfinished copy of a tone: another demo (the smoke test beside a listener's run) may
// render the same tone at the same time, and the last finished copy replaces the other.
QString partOf(const QString &path) {
    return path + QStringLiteral(".%1.part.flac").arg(QCoreApplication::applicationPid());
}

// Renders the tones a few at a time: a hundred encoders at once can take a small machine's memory, and the
// kernel then kills whichever process is largest, often this one. Answers false, saying why, if one fails.
bool render(const QList<ToneJob> &jobs) {
    const qsizetype window = std::max(2, QThread::idealThreadCount());
    QList<std::pair<QProcess *, ToneJob>> running;
    bool ok = true;
    const auto finishOldest = [&] {
        auto [p, job] = running.takeFirst();
        const QString part = partOf(job.path);
        if (!p->waitForFinished(120000) || p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0 ||
            std::rename(QFile::encodeName(part).constData(), QFile::encodeName(job.path).constData()) != 0) {
            std::fprintf(stderr, "quavora-demo: could not render %s: %s %s\n", qPrintable(job.path),
                         qPrintable(p->errorString()), p->readAllStandardError().trimmed().constData());
            QFile::remove(part);
            ok = false;
        }
        delete p;
    };
    for (const ToneJob &job : jobs) {
        if (running.size() >= window)
            finishOldest();
        auto *p = new QProcess;
        p->start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=%1:sample_rate=22050:duration=%2").arg(job.hz).arg(job.seconds),
                  QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-threads"), QStringLiteral("1"),
                  partOf(job.path)});
        running.append({p, job});
    }
    while (!running.isEmpty())
        finishOldest();
    return ok;
}
// The library's first four songs in the queue, paused on the first unless `play`; a failure leaves the queue
// empty.
QCoro::Task<> queueFirstSongs(AppGraph &graph, bool play = false) {
    try {
        const TracksPage page = co_await graph.plex->tracksPage(0, 4, QStringLiteral("titleSort"));
        if (page.tracks.isEmpty())
            co_return;
        graph.playback->playTracks(page.tracks);
        if (!play)
            graph.playback->pause();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "quavora-demo: no queue: %s\n", e.what());
    }
}
// Runs `then` once the program holds the served stem index (not the empty one it starts with), so the first
// song opens as stems.
void whenIndexed(AppGraph &graph, std::function<void()> then) {
    const auto held = [&graph] { return graph.stems->index() && !graph.stems->index()->entries().isEmpty(); };
    if (held()) {
        then();
        return;
    }
    auto *once = new QObject(graph.stems.get());
    QObject::connect(graph.stems.get(), &StemServer::indexChanged, once, [held, once, then] {
        if (!held())
            return;
        once->deleteLater();
        then();
    });
}
} // namespace

int main(int argc, char **argv) {
    const bool smoke = argc > 1 && qstrcmp(argv[1], "--smoke") == 0;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("QUAVORA_HOME", home.path().toUtf8());
    // As the program does, while no other thread reads the environment: the sound session would
    // otherwise write these later, beside the font warm-up reading it on the pool.
    SoundServer::nameStreams();
    MemorySecretStore keyring; // throw-away: the credentials never reach the listener's keychain
    SecretStore::setStandard(&keyring);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quavora"));
    BuildInfo::install(app);
    // A signal ends the event loop, so the home goes with the destructors; one that comes while the
    // tones render ends the loop as soon as it runs.
    QuitOnSignal::install();
    QString error;
    if (!Paths::ensure(&error)) {
        std::fprintf(stderr, "quavora-demo: %s\n", qPrintable(error));
        return 1;
    }

    FakePeer plexPeer;
    FakePlex plex(plexPeer, {.sections = {FakePlex::music(QStringLiteral("1"), 2, 2, 4)}});
    FakeStemServer stems;
    const QList<Song> songs = songsOf(plex);

    // Six stems and an original per song; the last song has no stems, the one before is queued.
    const QString cache = QStringLiteral(QUAVORA_DEMO_CACHE);
    QDir().mkpath(cache);
    QList<ToneJob> missing;
    QJsonArray tracks;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const Song &s = songs[i];
        plexPeer.serveFile(s.partKey, tone(cache, s, 6, missing));
        if (i >= songs.size() - 2)
            continue;
        QJsonArray files;
        for (int n = 0; n < kStems.size(); ++n) {
            const QString local = tone(cache, s, n, missing);
            stems.addFile(s.stemKey + u'/' + kStems[n] + QStringLiteral(".flac"), local);
            files.append(QJsonObject{{"name", kStems[n]}, {"file", QString(kStems[n] + QStringLiteral(".flac"))}});
        }
        tracks.append(QJsonObject{{"key", s.stemKey}, {"source", s.source}, {"duration", s.seconds}, {"stems", files}});
    }
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "quavora-demo: rendering %d tones once into %s\n", int(missing.size()), qPrintable(cache));
        if (!render(missing))
            return 1;
    }
    stems.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", tracks}}).toJson(QJsonDocument::Compact),
                   "\"demo\"");
    stems.setQueue({songs.value(songs.size() - 2).source}, {}, tracks.size());

    {
        // Written through the settings store before the program reads it.
        Settings settings(Paths::preferences());
        MediaServer server;
        server.name = QStringLiteral("Demo Library");
        server.url = plex.base().toString();
        server.token = plex.options().token;
        server.user = QStringLiteral("demo");
        server.machineId = plex.options().machineId;
        server.sections = {QStringLiteral("1")};
        server.sectionTitles = QStringLiteral("Music");
        ServerList::setServers(settings, {server});
        settings.setStemUrl(stems.address());
        settings.setAlbumTheme(true);
    }

    // The shell outlives the engine: screens torn down at exit still read its services.
    std::optional<Shell> shellSlot;
    QQmlApplicationEngine engine;
    Shell::configure(engine);
    Shell::prepare(engine);
    AudioSession::shared().configureForPlayback();
    AppGraph &graph = AppGraph::shared();
    Shell &shell = shellSlot.emplace(graph);
    if (!shell.load(engine)) {
        std::fprintf(stderr, "quavora-demo: the interface failed to load\n");
        return 1;
    }
    std::fprintf(stderr, "quavora-demo: library at %s, stems at %s\n", qPrintable(plex.base().toString()),
                 qPrintable(stems.address()));
    if (!smoke) {
        whenIndexed(graph, [&graph] { queueFirstSongs(graph); });
        return app.exec();
    }

    // The first song of the library plays from its six stems, as a listener pressing play would hear it.
    bool drawn = false;
    QObject::connect(&shell, &Shell::firstFrame, [&] { drawn = true; });
    whenIndexed(graph, [&graph] { queueFirstSongs(graph, true); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        PlaybackManager &player = *graph.playback;
        if (!drawn)
            return;
        if (player.source() == SourceKind::Stems && player.stemNames().size() == kStems.size() &&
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
                     int(drawn), stems.count(QStringLiteral("/api/index")), int(player.source()),
                     int(player.stemNames().size()), qlonglong(player.positionMs()));
        app.exit(1);
    });
    return app.exec();
}
