#include "support/ui/DemoLibrary.h"

#include "App/AppGraph.h"
#include "App/Shell.h"
#include "Core/MemorySecretStore.h"
#include "Core/Paths.h"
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

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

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
} // namespace

DemoLibrary::DemoLibrary() : plex_(plexPeer_, {.sections = {FakePlex::music(QStringLiteral("1"), 2, 2, 4)}}) {}

const QStringList &DemoLibrary::stemNames() { return kStems; }

void DemoLibrary::enter(const QTemporaryDir &home, MemorySecretStore &keyring) {
    qputenv("QUAVORA_HOME", home.path().toUtf8());
    // As the program does, while no other thread reads the environment: the sound session would
    // otherwise write these later, beside the font warm-up reading it on the pool.
    SoundServer::nameStreams();
    SecretStore::setStandard(&keyring); // the credentials never reach the listener's keychain
}

bool DemoLibrary::open(const char *who) {
    QGuiApplication::setApplicationName(QStringLiteral("quavora"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QString error;
    if (!Paths::ensure(&error)) {
        std::fprintf(stderr, "%s: %s\n", who, qPrintable(error));
        return false;
    }
    if (!serve(QStringLiteral(QUAVORA_DEMO_CACHE)))
        return false;
    // Written through the settings store before the program reads it.
    Settings settings(Paths::preferences());
    store(settings);
    return true;
}

Shell *DemoLibrary::show(std::optional<Shell> &slot, QQmlApplicationEngine &engine, const char *who) {
    Shell::configure(engine);
    Shell::prepare(engine);
    AudioSession::shared().configureForPlayback();
    Shell &shell = slot.emplace(AppGraph::shared());
    if (!shell.load(engine) || !shell.window()) {
        std::fprintf(stderr, "%s: the interface failed to load\n", who);
        return nullptr;
    }
    return &shell;
}

bool DemoLibrary::serve(const QString &cache) {
    const QList<Song> songs = songsOf(plex_);
    // Six stems and an original per song; the last song has no stems, the one before is queued.
    QDir().mkpath(cache);
    QList<ToneJob> missing;
    QJsonArray tracks;
    for (qsizetype i = 0; i < songs.size(); ++i) {
        const Song &s = songs[i];
        plexPeer_.serveFile(s.partKey, tone(cache, s, 6, missing));
        if (i >= songs.size() - 2)
            continue;
        QJsonArray files;
        for (int n = 0; n < kStems.size(); ++n) {
            const QString local = tone(cache, s, n, missing);
            stems_.addFile(s.stemKey + u'/' + kStems[n] + QStringLiteral(".flac"), local);
            files.append(QJsonObject{{"name", kStems[n]}, {"file", QString(kStems[n] + QStringLiteral(".flac"))}});
        }
        tracks.append(QJsonObject{{"key", s.stemKey}, {"source", s.source}, {"duration", s.seconds}, {"stems", files}});
    }
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "quavora-demo: rendering %d tones once into %s\n", int(missing.size()), qPrintable(cache));
        if (!render(missing))
            return false;
    }
    stems_.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", tracks}}).toJson(QJsonDocument::Compact),
                    "\"demo\"");
    stems_.setQueue({songs.value(songs.size() - 2).source}, {}, tracks.size());
    return true;
}

void DemoLibrary::store(Settings &settings) const {
    MediaServer server;
    server.name = QStringLiteral("Demo Library");
    server.url = plex_.base().toString();
    server.token = plex_.options().token;
    server.user = QStringLiteral("demo");
    server.machineId = plex_.options().machineId;
    server.sections = {QStringLiteral("1")};
    server.sectionTitles = QStringLiteral("Music");
    ServerList::setServers(settings, {server});
    settings.setStemUrl(stems_.address());
    settings.setAlbumTheme(true);
}

QCoro::Task<> DemoLibrary::queueFirstSongs(AppGraph &graph, bool play) {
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
void DemoLibrary::whenIndexed(AppGraph &graph, std::function<void()> then) {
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
