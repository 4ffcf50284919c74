// The built program as the desktop sees it: started offscreen in a throw-away home over a fake Plex and a
// fake stem server, its credentials in a throw-away keyring, playing through a private sound server, and
// driven with playerctl over the session bus. Runs under the ctest entry that prepares keyring and sound
// (QUAVORA_KEYRING=live); elsewhere it skips.
#include "Core/KeychainSecretStore.h"
#include "Core/Settings.h"
#include "Playback/SavedQueue.h"
#include "Plex/PlexItem.h"
#include "Plex/ServerList.h"
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::spinUntil;

namespace {

// One playerctl call for the program's player; its trimmed output, or empty when it failed.
QString ctl(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("quavora")} + args);
    if (!p.waitForStarted(5000))
        return {};
    // The fakes serve on their own threads, but the test's event loop keeps running meanwhile.
    if (!spinUntil([&] { return p.state() == QProcess::NotRunning; }, 10000)) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Asks playerctl until its answer satisfies `ok` or `ms` pass; the last answer goes to `last`.
bool pollUntil(const QStringList &args, const std::function<bool(const QString &)> &ok, QString *last, int ms = 15000) {
    return spinUntil(
        [&] {
            *last = ctl(args);
            return ok(*last);
        },
        ms);
}

bool answers(const QStringList &args, const QString &want, QString *last, int ms = 15000) {
    return pollUntil(
        args, [&](const QString &s) { return s == want; }, last, ms);
}

const QStringList titleAndArtist{QStringLiteral("metadata"), QStringLiteral("--format"),
                                 QStringLiteral("{{title}}|{{artist}}")};

} // namespace

TEST(RunningProgram, DesktopControlsDriveThePlayer) {
    if (qgetenv("QUAVORA_KEYRING") != "live")
        GTEST_SKIP() << "runs under tests/support/with-keyring and tests/support/with-pulse";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        << "scripts/bootstrap installs it";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());

    // The library: one artist, one album, two songs whose parts are real audio made now.
    FakePeer plexPeer;
    FakePlex plex(plexPeer, {.sections = {FakePlex::music(QStringLiteral("1"), 1, 1, 2)}});
    const QStringList keys = plex.trackKeys(QStringLiteral("1"));
    ASSERT_EQ(keys.size(), 2);
    QList<Track> songs;
    for (int i = 0; i < 2; ++i) {
        auto item = PlexItem::fromJson(plex.item(keys[i]));
        ASSERT_TRUE(item);
        Track t = item->toTrack();
        ASSERT_TRUE(t.partKey);
        const QString audio =
            tones::sineFile(home.filePath(QStringLiteral("song%1.flac").arg(i)), 330.0 + 110 * i, 40, 22050);
        // Added after the fake's own routes, so the parts are this audio.
        plexPeer.serveFile(*t.partKey, audio);
        songs << t;
    }
    ASSERT_NE(songs[0].title, songs[1].title);

    // The stem server knows no stems for these songs: the originals play.
    FakeStemServer stemFake;
    stemFake.setToken("stem-secret");
    stemFake.setIndex(
        QJsonDocument(QJsonObject{{"version", 2}, {"tracks", QJsonArray()}}).toJson(QJsonDocument::Compact),
        "\"empty\"");

    {
        // The program's own store and keychain service, so the tokens reach it through the keyring.
        KeychainSecretStore keychain(QStringLiteral("quavora"), 20000);
        Settings settings(QDir(home.path()).filePath(QStringLiteral("Preferences")), &keychain);
        ASSERT_TRUE(settings.keychainProblem().isEmpty()) << settings.keychainProblem().toStdString();
        MediaServer server;
        server.name = QStringLiteral("Den");
        server.url = plex.base().toString();
        server.token = plex.options().token;
        server.machineId = plex.options().machineId;
        server.sections = {QStringLiteral("1")};
        ServerList::setServers(settings, {server});
        settings.setStemUrl(stemFake.address());
        settings.setStemToken(QStringLiteral("stem-secret"));
        ASSERT_TRUE(settings.keychainProblem().isEmpty()) << settings.keychainProblem().toStdString();
    }

    // The queue the program finds from its last run: both songs, the first current, repeat off.
    const QString support = QDir(home.path()).filePath(QStringLiteral("Application Support"));
    ASSERT_TRUE(QDir().mkpath(support));
    const QString queueFile = QDir(support).filePath(QStringLiteral("queue.json"));
    {
        SavedQueue saved;
        saved.items = {QueueItem{.uid = 1, .track = songs[0]}, QueueItem{.uid = 2, .track = songs[1]}};
        saved.index = 0;
        QFile f(queueFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(saved.toJson()).toJson());
    }

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUAVORA_HOME"), home.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(QUAVORA_PROGRAM), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    struct Stop {
        QProcess &p;
        ~Stop() {
            if (p.state() == QProcess::NotRunning)
                return;
            p.kill();
            p.waitForFinished(5000);
        }
    } stop{program};

    QString last;
    const QString first = songs[0].title + u'|' + songs[0].artist;
    const QString second = songs[1].title + u'|' + songs[1].artist;
    EXPECT_TRUE(answers(titleAndArtist, first, &last, 60000)) << "metadata: " << last.toStdString();

    ctl({QStringLiteral("play")});
    EXPECT_TRUE(answers({QStringLiteral("status")}, QStringLiteral("Playing"), &last)) << last.toStdString();
    // Really playing: the part was fetched and the position moves.
    EXPECT_TRUE(pollUntil(
        {QStringLiteral("position")}, [](const QString &s) { return s.toDouble() > 0.2; }, &last))
        << "position: " << last.toStdString();
    EXPECT_GT(plexPeer.count(*songs[0].partKey), 0);
    // The stem server's token came through the keyring.
    EXPECT_TRUE(spinUntil([&] { return stemFake.count(QStringLiteral("/api/index")) > 0; }, 10000));
    for (const FakeRequest &r : stemFake.requests(QStringLiteral("/api/index")))
        EXPECT_EQ(r.header("X-Stem-Token"), "stem-secret");

    ctl({QStringLiteral("next")});
    EXPECT_TRUE(answers(titleAndArtist, second, &last)) << "metadata after next: " << last.toStdString();
    EXPECT_TRUE(answers({QStringLiteral("status")}, QStringLiteral("Playing"), &last)) << last.toStdString();

    ctl({QStringLiteral("loop"), QStringLiteral("Playlist")});
    EXPECT_TRUE(answers({QStringLiteral("loop")}, QStringLiteral("Playlist"), &last)) << last.toStdString();
    ctl({QStringLiteral("shuffle"), QStringLiteral("On")});
    EXPECT_TRUE(answers({QStringLiteral("shuffle")}, QStringLiteral("On"), &last)) << last.toStdString();
    // The player itself took both: its saved queue repeats all and keeps the order before shuffling.
    std::optional<SavedQueue> kept;
    EXPECT_TRUE(spinUntil(
        [&] {
            QFile f(queueFile);
            kept = f.open(QIODevice::ReadOnly) ? SavedQueue::decode(f.readAll()) : std::nullopt;
            return kept && kept->repeatMode == RepeatMode::All && kept->unshuffled;
        },
        10000));
    if (kept) {
        EXPECT_EQ(kept->items.size(), 2);
        EXPECT_EQ(kept->repeatMode, RepeatMode::All);
        EXPECT_TRUE(kept->unshuffled);
    }
    EXPECT_TRUE(answers(titleAndArtist, second, &last)) << "shuffle keeps the current song: " << last.toStdString();

    // The second song began a moment ago, so 5 s is a jump forward.
    const double before = ctl({QStringLiteral("position")}).toDouble();
    ASSERT_LT(before, 4.0);
    ctl({QStringLiteral("position"), QStringLiteral("5")});
    EXPECT_TRUE(pollUntil(
        {QStringLiteral("position")}, [](const QString &s) { return s.toDouble() >= 4.9 && s.toDouble() < 7.0; },
        &last))
        << "position after seeking: " << last.toStdString();

    ctl({QStringLiteral("pause")});
    EXPECT_TRUE(answers({QStringLiteral("status")}, QStringLiteral("Paused"), &last)) << last.toStdString();
    // Paused means still: the position no longer moves between readings.
    const double paused = ctl({QStringLiteral("position")}).toDouble();
    EXPECT_GE(paused, 4.9);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(ctl({QStringLiteral("position")}).toDouble(), paused, 0.05);

    // SIGTERM ends the program cleanly.
    program.terminate();
    EXPECT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}
