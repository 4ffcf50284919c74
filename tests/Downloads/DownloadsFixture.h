/*
 * Gives each test its own services, with helpers to fill the fake servers and inspect the outcome.
 * SetUp() builds what the clients need; a test then adds songs with stemSong() or originalTrack(),
 * calls make() for the clients and the manager, waits with settle() and compares cachedBytes()
 * with the bytes the helpers handed out. The song number ties these together, as it sets the
 * rating key, the stem key, the part id and the seed of the random content.
 */
#pragma once
// Offline downloads over real services in a temp directory: settings, a media cache, a Plex client on a
// fake Plex server and a stem server client on a fake stem server, both on loopback. Test thread.
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Core/Connectivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Downloads/Downloads.h"
#include "Plex/MediaServer.h"
#include "Plex/PlexClient.h"
#include "Plex/ServerList.h"
#include "Stems/StemServer.h"
#include "support/FakePlex.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class DownloadsFixture : public ::testing::Test {
public:
    // Carries the same "A/B/<n>" key that stemSong(n) puts in the index, which is how the track
    // finds its stems.
    static Track stemTrackOf(int n) {
        Track t = plain(n);
        t.stemKey = QStringLiteral("A/B/%1").arg(n);
        return t;
    }
    static Track plain(int n, const QString &album = {}) {
        Track t;
        t.ratingKey = QStringLiteral("s1~%1").arg(n);
        t.title = QStringLiteral("Song %1").arg(n);
        t.artist = QStringLiteral("Artist");
        if (!album.isEmpty()) {
            t.albumKey = album;
            t.album = QStringLiteral("Album ") + album;
        }
        return t;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        // This switch and the AppActivity ones are static, so they outlive the test; TearDown()
        // puts them back for the next one.
        Connectivity::setFollowSystem(false);
        settings = std::make_unique<Settings>(tmp.filePath("prefs"), &secrets);
        settings->setStemUrl(stemFake.address());
        settings->setStemQuality(StemQuality::Lossless);
        http = std::make_unique<Http>(6, 30, tmp.filePath("http"));
        net = std::make_unique<Connectivity>();
        makeCache();
        FakePlex::Options o;
        o.sections = {FakePlex::music(QStringLiteral("1"), 1, 2, 3)};
        fakePlex = std::make_unique<FakePlex>(plexPeer, o);
        MediaServer s;
        // Must match the "s1~" prefix that plain() and originalTrack() put before their keys.
        s.id = QStringLiteral("s1");
        s.kind = MediaServer::Kind::plex;
        s.url = plexPeer.base().toString() + u'/';
        s.token = o.token;
        s.sections = {QStringLiteral("1")};
        ServerList::setServers(*settings, {s});
    }
    // The manager goes first because it was given plain pointers to the clients and the cache. The
    // clients go before the settings and HTTP objects they point to, which end later with the
    // fixture's members.
    void TearDown() override {
        dl.reset();
        stems.reset();
        plex.reset();
        cache.reset();
        Connectivity::setFollowSystem(true);
        AppActivity::resetForTests();
    }

    // A second call destroys the previous cache. A manager made earlier still has the old pointer,
    // so reset it before and call make() after.
    void makeCache() {
        cache = std::make_unique<MediaCache>(tmp.filePath("media"), nullptr, [] { return qint64(1) << 32; });
        cache->timing.waitSliceMs = 50;
        cache->timing.waitLimitMs = 2000;
        cache->timing.requestTimeoutMs = 5000;
    }

    QString appDir() const { return tmp.filePath(QStringLiteral("support")); }
    QString filePath(const QString &name) const { return QDir(appDir()).filePath(name); }

    // Builds the services on first use and the manager over them, so a test can write files before.
    Downloads &make() {
        if (!plex)
            plex = std::make_unique<PlexClient>(http.get(), settings.get());
        if (!stems)
            stems = std::make_unique<StemServer>(http.get(), settings.get(), tmp.path());
        // The old manager ends before the new one starts, so two never work on the same directory
        // at once. Calling make() again thus acts like a restart: the clients and cache stay, and
        // the manager starts over from the files.
        dl.reset();
        dl = std::make_unique<Downloads>(settings.get(), plex.get(), stems.get(), cache.get(), net.get(), appDir());
        return *dl;
    }

    static QByteArray randomBytes(qint64 size, quint32 seed) {
        QByteArray b(size, Qt::Uninitialized);
        // A fixed seed gives the same bytes on each call, so a failing comparison can be repeated.
        QRandomGenerator gen(seed);
        for (qint64 i = 0; i < size; ++i)
            b[i] = char(gen.generate());
        return b;
    }
    QString writeLocal(const QString &name, const QByteArray &bytes) {
        // Slashes become underscores to keep the served files in one flat directory:
        // "A/B/1/vocals.flac" is stored as "served-A_B_1_vocals.flac".
        const QString path = tmp.filePath(QStringLiteral("served-") + QString(name).replace(u'/', u'_'));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    struct Served {
        QString name;
        QByteArray bytes;
    };
    // A stem index entry "A/B/<n>" with files of these sizes, served by the fake stem server
    // (`throttle` bytes per second, 0: at once); written to the stored index before the client is made.
    QList<Served> stemSong(int n, const QList<qint64> &sizes, qint64 throttle = 0) {
        const QString key = QStringLiteral("A/B/%1").arg(n);
        QJsonArray files;
        QList<Served> out;
        static const char *names[] = {"vocals", "drums", "bass", "other", "piano", "guitar"};
        for (int i = 0; i < sizes.size(); ++i) {
            // Give at most six sizes: a seventh file would be "vocals" again and overwrite the
            // first one's content.
            const QString name = QString::fromLatin1(names[i % 6]);
            const QString file = name + QStringLiteral(".flac");
            // The seed differs between files and songs, so a mix-up shows in the bytes: song 1
            // uses 10, 11, 12 and song 2 starts at 20.
            const QByteArray bytes = randomBytes(sizes[i], quint32(n * 10 + i));
            const QString local = writeLocal(key + u'/' + file, bytes);
            stemFake.addFile(key + u'/' + file, local);
            if (throttle > 0)
                stemFake.peer().serveFile(QStringLiteral("/file/") + key + u'/' + file, local, throttle);
            files.append(QJsonObject{{"name", name}, {"file", file}, {"size", sizes[i]}});
            out << Served{file, bytes};
        }
        QJsonObject entry;
        entry.insert("key", key);
        entry.insert("source", QString(key + QStringLiteral(".flac")));
        entry.insert("stems", files);
        // The array lives in the fixture, so each call rewrites the index with the earlier songs
        // as well. Calling twice with the same number would list that song twice.
        index.append(entry);
        QFile f(tmp.filePath(QStringLiteral("stem_index.json")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact));
        return out;
    }
    // A track of the stem song `n`.
    static Track stemTrack(int n) { return stemTrackOf(n); }
    // A track with no stems whose original file (`size` bytes) the fake Plex server serves.
    Track originalTrack(int n, qint64 size, QByteArray *bytes = nullptr, qint64 throttle = 0) {
        Track t = plain(n);
        const QString path = QStringLiteral("/library/parts/%1/file.flac").arg(n);
        // The track's key names the server before the path, while the fake server is given the
        // bare path below.
        t.partKey = QStringLiteral("s1~") + path;
        t.partId = n;
        t.partSize = size;
        const QByteArray b = randomBytes(size, quint32(n));
        plexPeer.serveFile(path, writeLocal(QStringLiteral("part%1").arg(n), b), throttle);
        if (bytes)
            *bytes = b;
        return t;
    }
    // Waits until the record of `key` is done or failed (or gone); false on the deadline.
    bool settle(const QString &key, int ms = testutil::kHangMs) {
        // A finished record is not enough: the key must also have left progress(), so the test
        // does not look while the transfer is still listed. The test for a missing record comes
        // first because the end iterator must not be read.
        return testutil::spinUntil(
            [&] {
                const auto it = dl->records().constFind(key);
                return (it == dl->records().cend() || it->done || it->error) && !dl->progress().contains(key);
            },
            ms);
    }
    // An unknown key gives a default record rather than a failure.
    DownloadRecord rec(const QString &key) const { return dl->records().value(key); }

    // The whole cached file of `key`, read with no server behind the address.
    QByteArray cachedBytes(const QString &key) {
        const auto r = cache->acquire(key, [] { return std::optional<QUrl>(QUrl("http://127.0.0.1:1/none")); });
        QByteArray out;
        try {
            const qint64 len = r->totalLength();
            out.resize(len);
            qint64 at = 0;
            // A read may return less than was asked for, so the loop goes on from where the last
            // one stopped.
            while (at < len) {
                const qint64 got = r->readAt(at, out.data() + at, len - at);
                if (got <= 0)
                    break;
                at += got;
            }
        } catch (const std::exception &) {
            // Turns the exception into content that matches no served file, so the caller's
            // comparison fails and the release below still runs.
            out = "<unreadable>";
        }
        cache->release(r);
        return out;
    }
    // Gives an empty object both when the file is missing and when its JSON cannot be parsed.
    QJsonObject metaOf(const QString &key) const {
        QFile f(QDir(tmp.filePath("media")).filePath(MediaCache::idFor(key) + QStringLiteral(".meta")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }
    void writeFile(const QString &name, const QByteArray &bytes) {
        // A test may write files before make() has run, when the directory may not exist yet.
        QDir().mkpath(appDir());
        QFile f(filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A missing file and an empty one look the same here.
    QByteArray readFile(const QString &name) const {
        QFile f(filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Members are destroyed in reverse order, so the directory is removed only after everything
    // that keeps files in it. For the same reason the secret store stands before the settings, and
    // the peer before the fake Plex server built on it.
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Http> http;
    std::unique_ptr<Connectivity> net;
    std::unique_ptr<MediaCache> cache;
    FakePeer plexPeer;
    std::unique_ptr<FakePlex> fakePlex;
    FakeStemServer stemFake;
    QJsonArray index;
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    std::unique_ptr<Downloads> dl;
};
