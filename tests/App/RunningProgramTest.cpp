// The built program as the desktop sees it: started offscreen in a throw-away home over a fake Plex and a
// fake stem server, its credentials in a throw-away keyring, playing through a private sound server, and
// driven with playerctl over the session bus. Runs under the ctest entry that prepares keyring and sound
// (QUAVORA_KEYRING=live); elsewhere it skips.
#include "Core/KeychainSecretStore.h"
#include "Core/Settings.h"
#include "Playback/PlaybackManager.h"
#include "Playback/SavedQueue.h"
#include "Plex/PlexItem.h"
#include "Plex/ServerList.h"
#include "Shared/WidgetStore.h"
#include "Widgets/GroupFeed.h"
#include "support/FakePeer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"
#include "support/ToneFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using testutil::spinUntil;

namespace {

// One playerctl call for the program's player; its trimmed output, or empty when it failed.
QString ctl(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("quavora")} + args);
    if (!p.waitForStarted(testutil::kHangMs))
        return {};
    // The fakes serve on their own threads, but the test's event loop keeps running meanwhile.
    if (!spinUntil([&] { return p.state() == QProcess::NotRunning; })) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Asks playerctl until its answer satisfies `ok` or `ms` pass; the last answer goes to `last`.
bool pollUntil(const QStringList &args, const std::function<bool(const QString &)> &ok, QString *last,
               int ms = testutil::kHangMs) {
    return spinUntil(
        [&] {
            *last = ctl(args);
            return ok(*last);
        },
        ms);
}

bool answers(const QStringList &args, const QString &want, QString *last, int ms = testutil::kHangMs) {
    return pollUntil(
        args, [&](const QString &s) { return s == want; }, last, ms);
}

const QStringList titleAndArtist{QStringLiteral("metadata"), QStringLiteral("--format"),
                                 QStringLiteral("{{title}}|{{artist}}")};

// A throw-away home over a fake Plex of `count` songs (real audio made now) and a fake stem server, the
// tokens in the keyring, and the program started on it with a saved queue of those songs.
struct ProgramRig {
    QTemporaryDir home;
    FakePeer plexPeer;
    std::unique_ptr<FakePlex> plex;
    FakeStemServer stemFake;
    QList<Track> songs;
    QJsonArray index; // the stem server's entries
    QProcess program;

    ~ProgramRig() {
        if (program.state() == QProcess::NotRunning)
            return;
        program.kill();
        program.waitForFinished(5000);
    }

    void library(int count) {
        ASSERT_TRUE(home.isValid());
        plex = std::make_unique<FakePlex>(
            plexPeer, FakePlex::Options{.sections = {FakePlex::music(QStringLiteral("1"), 1, 1, count)}});
        const QStringList keys = plex->trackKeys(QStringLiteral("1"));
        ASSERT_EQ(keys.size(), count);
        for (int i = 0; i < count; ++i) {
            auto item = PlexItem::fromJson(plex->item(keys[i]));
            ASSERT_TRUE(item);
            Track t = item->toTrack();
            ASSERT_TRUE(t.partKey);
            const QString audio =
                tones::sineFile(home.filePath(QStringLiteral("song%1.flac").arg(i)), 330.0 + 110 * i, 40, 22050);
            // Added after the fake's own routes, so the parts are this audio.
            plexPeer.serveFile(*t.partKey, audio);
            songs << t;
        }
        stemFake.setToken("stem-secret");
    }

    // Stems for song `i` on the stem server, matched by its file's artist/album/name.
    void stems(int i, const QStringList &names) {
        ASSERT_TRUE(songs.value(i).partFile);
        const QString source = songs[i].partFile->section(u'/', -3);
        const QString key = QStringLiteral("song%1").arg(i);
        QJsonArray files;
        for (const QString &name : names) {
            const QString file =
                tones::sineFile(home.filePath(key + name + ".flac"), 220.0 + 40 * files.size(), 40, 22050);
            stemFake.addFile(key + u'/' + name + ".flac", file);
            files.append(
                QJsonObject{{"name", name}, {"file", QString(name + ".flac")}, {"size", QFileInfo(file).size()}});
        }
        index.append(QJsonObject{{"key", key}, {"source", source}, {"stems", files}});
    }

    void start() {
        stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact),
                          "\"one\"");
        {
            // The program's own store and keychain service, so the tokens reach it through the keyring.
            KeychainSecretStore keychain(QStringLiteral("quavora"), 20000);
            Settings settings(QDir(home.path()).filePath(QStringLiteral("Preferences")), &keychain);
            ASSERT_TRUE(settings.keychainProblem().isEmpty()) << settings.keychainProblem().toStdString();
            ServerList::setServers(settings, {plex->server()});
            settings.setStemUrl(stemFake.address());
            settings.setStemToken(QStringLiteral("stem-secret"));
            ASSERT_TRUE(settings.keychainProblem().isEmpty()) << settings.keychainProblem().toStdString();
        }
        // The queue the program finds from its last run: every song, the first current, repeat off.
        ASSERT_TRUE(QDir().mkpath(support()));
        {
            SavedQueue saved;
            for (int i = 0; i < songs.size(); ++i)
                saved.items << QueueItem{.uid = i + 1, .track = songs[i]};
            saved.index = 0;
            QFile f(queueFile());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QJsonDocument(saved.toJson()).toJson());
        }
        program.setProcessEnvironment(environment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(QUAVORA_PROGRAM), QStringList{});
        ASSERT_TRUE(program.waitForStarted(testutil::kHangMs));
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUAVORA_HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
    QString support() const { return QDir(home.path()).filePath(QStringLiteral("Application Support")); }
    QString queueFile() const { return QDir(support()).filePath(QStringLiteral("queue.json")); }
    QString group() const { return QDir(home.path()).filePath(QStringLiteral("quavora-group")); }

    // `quavora intent ...` as a shell runs it; its exit code, or -1 when it did not end.
    int intent(const QStringList &args) {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral(QUAVORA_PROGRAM), QStringList{QStringLiteral("intent")} + args);
        if (!p.waitForStarted(testutil::kHangMs) || !spinUntil([&] { return p.state() == QProcess::NotRunning; })) {
            p.kill();
            p.waitForFinished(2000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

int percentOf(const WidgetSnapshot &s, const QString &stem) {
    for (const WidgetStem &w : s.stems)
        if (w.name == stem)
            return w.percent;
    return -1;
}

} // namespace

TEST(RunningProgram, DesktopControlsDriveThePlayer) {
    if (qgetenv("QUAVORA_KEYRING") != "live")
        GTEST_SKIP() << "runs under tests/support/with-keyring and tests/support/with-pulse";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("playerctl")).isEmpty())
        << "scripts/bootstrap installs it";

    // The stem server knows no stems for these songs: the originals play.
    ProgramRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.library(2));
    ASSERT_NO_FATAL_FAILURE(rig.start());
    const QList<Track> &songs = rig.songs;
    ASSERT_NE(songs[0].title, songs[1].title);
    FakePeer &plexPeer = rig.plexPeer;
    FakeStemServer &stemFake = rig.stemFake;
    QProcess &program = rig.program;
    const QString queueFile = rig.queueFile();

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
    EXPECT_TRUE(spinUntil([&] { return stemFake.count(QStringLiteral("/api/index")) > 0; }));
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
    EXPECT_TRUE(spinUntil([&] {
        QFile f(queueFile);
        kept = f.open(QIODevice::ReadOnly) ? SavedQueue::decode(f.readAll()) : std::nullopt;
        return kept && kept->repeatMode == RepeatMode::All && kept->unshuffled;
    }));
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

    // SIGTERM ends the program cleanly. The server hears where the song stopped; one that never answers
    // holds the end up for a second at most.
    plexPeer.route("GET", "/:/timeline", [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    QElapsedTimer ending;
    ending.start();
    program.terminate();
    EXPECT_TRUE(spinUntil([&] { return program.state() == QProcess::NotRunning; }));
    std::printf("[ figure ] SIGTERM to exit with a server that never answers: %lld ms (bound %d ms)\n",
                ending.elapsed(), PlaybackManager::quitWaitMs);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The second song's (the first was stopped by next, where it was).
    int stops = 0;
    for (const FakeRequest &r : plexPeer.requests()) {
        if (r.path != "/:/timeline" || r.query.queryItemValue("state") != "stopped" ||
            r.query.queryItemValue("ratingKey") != songs[1].ratingKey)
            continue;
        ++stops;
        EXPECT_NEAR(r.query.queryItemValue("time").toDouble(), paused * 1000, 100);
    }
    EXPECT_EQ(stops, 1);
}

// A shell's intent reaches the running program's player: the widgets' file is rewritten at once with the
// new level, and a widget following the group directory reloads once for each change.
TEST(RunningProgram, IntentsChangeTheMixAndTheWidgetsFollow) {
    if (qgetenv("QUAVORA_KEYRING") != "live")
        GTEST_SKIP() << "runs under tests/support/with-keyring and tests/support/with-pulse";
    ProgramRig rig;
    ASSERT_NO_FATAL_FAILURE(rig.library(1));
    ASSERT_NO_FATAL_FAILURE(rig.stems(0, {"vocals", "drums", "bass"}));
    ASSERT_NO_FATAL_FAILURE(rig.start());

    QString last;
    EXPECT_TRUE(answers(titleAndArtist, rig.songs[0].title + u'|' + rig.songs[0].artist, &last, 60000))
        << "metadata: " << last.toStdString();
    // The restored queue answers at once, but the stem index comes once the program is in use: a play before
    // it lands would open the song without stems. The program stores the index just before taking it up.
    const QString storedIndex = QDir(rig.support()).filePath(QStringLiteral("stem_index.json"));
    ASSERT_TRUE(spinUntil([&] { return QFile::exists(storedIndex); })) << "no stem index stored";
    ctl({QStringLiteral("play")});
    // The stems play: the published snapshot names them at their neutral level.
    ASSERT_TRUE(spinUntil([&] { return percentOf(WidgetStore::load(rig.group()), "vocals") == 100; }))
        << "no stems in " << rig.group().toStdString();

    GroupFeed feed(rig.group());
    feed.reload();
    ASSERT_TRUE(spinUntil([&] { return feed.reloads() >= 1; }));
    ASSERT_TRUE(spinUntil([&] { return percentOf(feed.entry().snap, "vocals") == 100; }));
    const int reloads = feed.reloads();

    EXPECT_EQ(rig.intent({QStringLiteral("nudge"), QStringLiteral("vocals"), QStringLiteral("1")}), 0);
    EXPECT_TRUE(spinUntil([&] { return percentOf(WidgetStore::load(rig.group()), "vocals") == 127; }));
    ASSERT_TRUE(spinUntil([&] { return percentOf(feed.entry().snap, "vocals") == 127; }));
    EXPECT_EQ(rig.intent({QStringLiteral("mute"), QStringLiteral("drums")}), 0);
    ASSERT_TRUE(spinUntil([&] {
        const WidgetSnapshot s = feed.entry().snap;
        return s.stems.size() == 3 && s.stems[1].name == u"drums" && s.stems[1].muted;
    }));
    EXPECT_EQ(feed.reloads(), reloads + 2); // two replaces, two reloads

    rig.program.terminate();
    EXPECT_TRUE(spinUntil([&] { return rig.program.state() == QProcess::NotRunning; }));
    EXPECT_EQ(rig.program.exitCode(), 0);
}
