/*
 * Builds the whole object graph in the constructor, where parts take raw pointers to ones made
 * earlier, so the order of the statements is the order of dependency. Teardown starts in the
 * destructor's body with the playlists and the player, waits for the decoder pool, and leaves the
 * rest to the reverse order of declaration. Tests and derived rigs reach the parts through the
 * public members.
 */
#pragma once
// One installation of the program over a private $QUAVORA_HOME: settings with an in-memory keychain, the
// stem playlists and a player whose engines play into manual outputs. Test thread.
#include "Cache/MediaCache.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Paths.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "Engine/DecoderPool.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Platform/AudioSession.h"
#include "Playback/PlaybackManager.h"
#include "Playback/StemPlaylists.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

class BackupRig {
public:
    // `start` is the first date the playlists' clock gives; each later reading is one second and 7 ms on.
    explicit BackupRig(QDateTime start = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0, 250), Qt::UTC))
        : clockAt_(std::move(start)) {
        // Set for the whole process: a second rig moves the variable to its own directory, while
        // this one keeps the path stored in support.
        qputenv("QUAVORA_HOME", home.path().toUtf8());
        support = Paths::appSupport();
        QDir().mkpath(support);
        settings = std::make_unique<Settings>(Paths::preferences(), &secrets);
        http = std::make_unique<Http>(6, 30, home.filePath(QStringLiteral("http")));
        plex = std::make_unique<PlexClient>(http.get(), settings.get());
        stems = std::make_unique<StemServer>(http.get(), settings.get(), support);
        cache = std::make_unique<MediaCache>(QDir(support).filePath(QStringLiteral("media")), nullptr,
                                             [] { return qint64(1) << 32; });
        pool = std::make_unique<DecoderPool>();
        eq = std::make_unique<EqController>(support, &session);
        player = std::make_unique<PlaybackManager>(
            settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), support,
            [](std::weak_ptr<StemEngineListener> listener) {
                return std::make_unique<StemEngine>(std::move(listener), std::make_unique<ManualAudioOutput>());
            },
            &session);
        lists = std::make_unique<StemPlaylists>(support, [this] {
            // The first three calls give 10:00:00.250, 10:00:01.257 and 10:00:02.264, so no two
            // stamps are equal, in seconds or in milliseconds.
            const QDateTime t = clockAt_;
            clockAt_ = clockAt_.addMSecs(1007);
            return t;
        });
    }
    ~BackupRig() {
        lists.reset();
        // The player holds the raw pool pointer, so it goes while the pool exists; once it is gone
        // it can hand the pool no more work.
        player.reset();
        pool->waitIdle(testutil::kHang);
    }

    QString artDir() const { return lists->artDirectory(); }

    // First member, so destroyed last: the directory is still there while the others shut down.
    QTemporaryDir home;
    QString support;
    MemorySecretStore secrets;
    AudioSession session;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Http> http;
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    std::unique_ptr<MediaCache> cache;
    std::unique_ptr<DecoderPool> pool;
    std::unique_ptr<EqController> eq;
    std::unique_ptr<PlaybackManager> player;
    std::unique_ptr<StemPlaylists> lists;

private:
    QDateTime clockAt_;
};
