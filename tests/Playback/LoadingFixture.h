#pragma once
// A player whose tracks really open: a fake Plex on 127.0.0.1 and 127.0.0.2 serving generated audio as
// its parts, a fake stem server serving generated stems, the real media cache and decoders, and engines on
// manual outputs the test pulls. Test thread.
#include "PlaybackFixture.h"

#include "Cache/CachedResource.h"
#include "Core/Log.h"
#include "Downloads/CacheKeys.h"
#include "Plex/ServerList.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/ToneFiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSet>
#include <atomic>
#include <mutex>
#include <thread>

class LoadingFixture : public PlaybackFixture {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        fakePlex = std::make_unique<FakePlex>(plexPeer, plexOptions());
        // Added after the fake's own routes, so these win: parts are real audio, refusals on demand.
        plexPeer.route("GET", "/library/parts/*", [this](const FakeRequest &q) {
            const QString id = q.path.split(u'/').value(3);
            std::lock_guard g(partsLock);
            if (refusedParts.contains(id) || refusedAt.contains(q.local.toString()))
                return FakeResponse::code(500);
            FakeResponse r;
            r.file = partFiles.value(id);
            if (r.file.isEmpty())
                r.status = 404;
            r.throttleBytesPerSec = partThrottle;
            return r;
        });
        settings->setStemUrl(stemFake.address());
        plexAt({plexPeer.base(0).toString()});
        timingsForTests();
    }
    void TearDown() override {
        PlaybackFixture::TearDown();
        ServerList::setServers(*settings, {});
    }

    // The fake's library; none unless a test asks.
    virtual FakePlex::Options plexOptions() const { return {}; }

    // The one stored Plex server, at the first address, with these other connections known.
    void plexAt(const QStringList &connections) {
        MediaServer s;
        s.name = QStringLiteral("Den");
        s.url = plexPeer.base(0).toString();
        s.token = fakePlex->options().token;
        s.machineId = fakePlex->options().machineId;
        s.sections = {QStringLiteral("1")};
        s.connections = connections;
        ServerList::setServers(*settings, {s});
    }

    PlaybackManager &makeFast() {
        auto &p = make();
        p.timing = fast;
        return p;
    }
    void timingsForTests() {
        fast.statusPollMs = 20;
        fast.statusPolls = 30;
        fast.openTimeoutMs = 10000;
        fast.pollMs = 20;
        fast.precacheChecks = 300;
        fast.readRetryPauseMs = 5;
    }

    // A stereo sine (amplitude 1/8) from ffmpeg; answers its path.
    QString makeAudio(const QString &name, double freq, double seconds = 2.0, int rate = 44100) {
        return tones::sineFile(tmp.filePath(name), freq, seconds, rate);
    }
    // The file decoded by the ffmpeg program to interleaved stereo floats.
    static std::vector<float> decoded(const QString &path) { return tones::stereoFloats(path); }

    // A library song whose part is `file`, served by the fake Plex.
    Track song(int n, const QString &file, const QString &album = {}) {
        Track t = track(n, album);
        t.partKey = QStringLiteral("/library/parts/%1/1/file.flac").arg(n);
        t.partId = n;
        t.partSize = QFileInfo(file).size();
        t.partFile = QStringLiteral("/music/Song %1.flac").arg(n);
        std::lock_guard g(partsLock);
        partFiles.insert(QString::number(n), file);
        return t;
    }

    // A song with neither a part nor stems: its opening fails at once.
    static Track noFile(int n) {
        Track t = track(n);
        t.partKey.reset();
        return t;
    }

    // Stems of a song on the fake stem server: name -> local file. Answers the entry's key.
    QString addStems(Track &t, const QList<QPair<QString, QString>> &files) {
        const QString key = QStringLiteral("Artist/Album/") + t.title;
        QJsonArray stemsJson;
        for (const auto &[name, file] : files) {
            const QString fileName = name + ".flac";
            stemFake.addFile(key + "/" + fileName, file);
            stemsJson.append(QJsonObject{{"name", name}, {"file", fileName}, {"size", QFileInfo(file).size()}});
        }
        index.append(QJsonObject{{"key", key}, {"source", QString(key + ".flac")}, {"stems", stemsJson}});
        stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact));
        t.stemKey = key;
        return key;
    }
    // Fetches the index: the stem server is online.
    void stemsOnline() {
        services();
        testutil::await(stems->refresh(true));
        ASSERT_EQ(stems->status().kind, StemServerStatus::Kind::online);
    }

    // Fills the cache entry `key` from `url` completely, on a worker (the fetch blocks).
    void fill(const QString &key, const QUrl &url) {
        std::atomic<bool> done = false;
        std::thread worker([&] {
            auto res = cache->acquire(key, [url] { return std::optional<QUrl>(url); });
            try {
                res->downloadAll([](qint64, qint64) {}, [] { return false; });
            } catch (...) {
            }
            cache->release(res);
            done = true;
        });
        EXPECT_TRUE(testutil::spinUntil([&] { return done.load(); }));
        worker.join();
        ASSERT_TRUE(cache->isComplete(key));
    }
    QUrl partUrl(int n) const {
        return plexPeer.url(
            QStringLiteral("/library/parts/%1/1/file.flac?X-Plex-Token=%2").arg(n).arg(fakePlex->options().token));
    }

    // Pulls the engine's output at about real time in 10 ms periods until `done` holds.
    bool playUntil(PlaybackManager &p, const std::function<bool()> &done, int ms = testutil::kHangMs,
                   std::vector<float> *heard = nullptr) {
        QDeadlineTimer deadline(ms);
        std::vector<float> buf(2 * 441);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            auto *out = static_cast<ManualAudioOutput *>(&p.engine()->output());
            out->pull(buf.data(), 441);
            if (heard)
                heard->insert(heard->end(), buf.begin(), buf.end());
            p.engine()->wake();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }

    static QByteArray logText() {
        QFile f(Log::shared().path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::vector<FakeRequest> partRequests() const {
        std::vector<FakeRequest> out;
        for (auto &r : plexPeer.requests())
            if (r.path.startsWith(QStringLiteral("/library/parts/")))
                out.push_back(r);
        return out;
    }

    FakePeer plexPeer{{QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("127.0.0.2"))}};
    std::unique_ptr<FakePlex> fakePlex;
    FakeStemServer stemFake;
    QJsonArray index;
    PlaybackManager::Timing fast;

    std::mutex partsLock; // the fake's thread reads these
    QHash<QString, QString> partFiles;
    QSet<QString> refusedParts;
    QSet<QString> refusedAt; // addresses whose part requests fail
    qint64 partThrottle = 0;
};
