#pragma once
// A player over real services in a temp directory: settings, a media cache, a stem server client reading
// a stored index, an equaliser, a test audio session and engines on manual outputs. Test thread.
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Engine/DecoderPool.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Engine/TrackSession.h"
#include "Platform/AudioSession.h"
#include "Playback/PlaybackManager.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "support/FakePeer.h"
#include "support/ManualDelays.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the hand-over would set; the transport tests reach it directly.
struct PlaybackProbe {
    static void setFinished(PlaybackManager &pm, bool on) { pm.finished_ = on; }
    static qint64 pendingPositionMs(const PlaybackManager &pm) { return pm.pendingPositionMs_; }
    static qint64 nextUid(const PlaybackManager &pm) { return pm.nextUid_; }
    static qint64 currentToken(const PlaybackManager &pm) { return pm.currentToken_; }
    static void setStemNames(PlaybackManager &pm, const QStringList &names) { pm.setStemNames(names); }
    static void setSource(PlaybackManager &pm, SourceKind source) { pm.setSource(source); }
    static const std::optional<QList<QueueItem>> &unshuffled(const PlaybackManager &pm) { return pm.unshuffled_; }
    static int failures(const PlaybackManager &pm) { return pm.failures_; }
    static bool finished(const PlaybackManager &pm) { return pm.finished_; }
    static bool loading(const PlaybackManager &pm) { return pm.loadTask_.has_value(); }
    static QList<qint64> queuedUids(const PlaybackManager &pm) {
        QList<qint64> out;
        for (const auto &q : pm.queued_)
            out << q.uid;
        return out;
    }
    static void setQueued(PlaybackManager &pm, qint64 token, qint64 uid) {
        pm.queued_.insert(token, {uid, std::nullopt});
    }
    static std::shared_ptr<TrackSession> lastOpened(PlaybackManager &pm) {
        std::lock_guard<std::mutex> g(pm.tokenLock_);
        return pm.lastOpened_.lock();
    }
    static void load(PlaybackManager &pm, int index, qint64 positionMs, bool play) { pm.load(index, positionMs, play); }
    static void onTransition(PlaybackManager &pm, qint64 token) { pm.onTransition(token); }
    static void onEnded(PlaybackManager &pm, qint64 token) { pm.onEnded(token); }
    static void onError(PlaybackManager &pm, qint64 token, const QString &message) { pm.onError(token, message); }
    static std::optional<int> upcomingIndex(const PlaybackManager &pm) { return pm.upcomingIndex(); }
    static int fadeMs(const PlaybackManager &pm, const Track &into) { return pm.fadeMs(into); }
    // Saved as the listener would: the file keeps them for the next player.
    static void setSongMixes(PlaybackManager &pm, const QHash<QString, Mix> &mixes) { pm.songMixes_->merge(mixes); }
    static bool stationBusy(const PlaybackManager &pm) { return pm.radio_.busy(); }
};

class PlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        settings = std::make_unique<Settings>(tmp.filePath("prefs"), &secrets);
        http = std::make_unique<Http>(6, 30, tmp.filePath("http"));
        cache = std::make_unique<MediaCache>(tmp.filePath("media"), nullptr, [] { return qint64(1) << 32; });
        cache->timing.waitSliceMs = 50;
        cache->timing.requestTimeoutMs = 5000;
    }
    void TearDown() override {
        pm.reset();
        // Released decoders close their sources (the cache's release) as their threads end. An open that
        // finished as the player went hands its session back through the event loop, which must run.
        if (pool) {
            EXPECT_TRUE(testutil::spinUntil([&] { return pool->waitIdle(std::chrono::milliseconds(5)); }));
        }
        pool.reset();
        eq.reset();
        stems.reset();
        plex.reset();
        cache.reset();
        AppActivity::resetForTests();
    }

    // Services made on first use, so a test can write files and settings before. Without a stored
    // media server, one that never answers: the songs' opening stays under way while a test looks.
    void services() {
        if (ServerList::servers(*settings).isEmpty()) {
            silent.route("*", "/*", [](const FakeRequest &) {
                FakeResponse r;
                r.blackHole = true;
                return r;
            });
            MediaServer s;
            s.name = QStringLiteral("Silent");
            s.url = silent.base().toString();
            s.token = QStringLiteral("silent-token");
            s.sections = {QStringLiteral("1")};
            ServerList::setServers(*settings, {s});
        }
        if (!plex)
            plex = std::make_unique<PlexClient>(http.get(), settings.get());
        if (!stems)
            stems = std::make_unique<StemServer>(http.get(), settings.get(), tmp.path());
        if (!eq)
            eq = std::make_unique<EqController>(tmp.path(), &session);
        if (!pool)
            pool = std::make_unique<DecoderPool>();
    }

    PlaybackManager &make() {
        build();
        // A saved queue is read on the pool: the tests start from it, as the listener would.
        EXPECT_TRUE(testutil::spinUntil([&] { return !pm->restoring(); }));
        return *pm;
    }
    // The player as its constructor leaves it, a saved queue possibly still being read.
    PlaybackManager &build() {
        services();
        pm.reset();
        pm = std::make_unique<PlaybackManager>(settings.get(), plex.get(), stems.get(), cache.get(), pool.get(),
                                               eq.get(), tmp.path(), engines(), &session, &delays);
        return *pm;
    }

    PlaybackManager::EngineFactory engines() {
        return [this](std::weak_ptr<StemEngineListener> listener) {
            ++enginesBuilt;
            auto *out = new ManualAudioOutput;
            outputs.push_back(out);
            return std::make_unique<StemEngine>(std::move(listener), std::unique_ptr<AudioOutput>(out));
        };
    }

    static Track track(int n, const QString &album = {}) {
        Track t;
        t.ratingKey = QString::number(n);
        t.title = QStringLiteral("Song %1").arg(n);
        t.artist = QStringLiteral("Artist");
        if (!album.isEmpty())
            t.albumKey = album;
        t.durationMs = 200000;
        t.partKey = QStringLiteral("/library/parts/%1/1/file.flac").arg(n);
        return t;
    }
    static QList<Track> tracks(int count) {
        QList<Track> out;
        for (int i = 0; i < count; ++i)
            out << track(i);
        return out;
    }
    static QList<int> numbers(const QList<QueueItem> &q) {
        QList<int> out;
        for (const auto &i : q)
            out << i.track.ratingKey.toInt();
        return out;
    }

    void writeFile(const QString &name, const QByteArray &data) {
        QFile f(tmp.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QTemporaryDir tmp;
    FakePeer silent;
    MemorySecretStore secrets;
    AudioSession session;
    // The save's wait and the report loop run only when a test advances this clock.
    ManualDelays delays;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Http> http;
    std::unique_ptr<MediaCache> cache;
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    std::unique_ptr<EqController> eq;
    std::unique_ptr<DecoderPool> pool;
    std::unique_ptr<PlaybackManager> pm;
    std::vector<ManualAudioOutput *> outputs; // owned by their engines
    int enginesBuilt = 0;
};
