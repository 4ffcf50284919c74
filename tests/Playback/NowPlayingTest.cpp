/*
 * Checks what the desktop sees and can do over the session bus. One fixture puts NowPlaying on a
 * fake source that records commands, so tables can set any state; the other puts it on a real
 * PlaybackManager through PlayerSource. In both, a change of the source runs its listeners,
 * NowPlaying publishes a new state, and the test reads it back through a second connection, the
 * probe. Commands go the other way, from the probe over the bus to the source. Both fixtures skip
 * their tests when there is no session bus.
 */
#include "Playback/NowPlaying.h"
#include "BusProbe.h"
#include "Cache/ArtLoader.h"
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "Playback/MprisService.h"
#include "Playback/NowPlayingInfo.h"
#include "Playback/PlayerSource.h"
#include "PlaybackFixture.h"
#include "support/FakePeer.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <gtest/gtest.h>

namespace {
using Preset = NowPlayingSource::Preset;
using Repeat = NowPlayingSource::Repeat;

// Differs from the default name, so the tests don't compete with a running player for the same bus
// name.
const QString kName = QStringLiteral("quavoratest");

// The player, presets and radio as plain fields; every command is written to `calls`.
class FakeSource : public NowPlayingSource {
public:
    std::optional<Item> item;
    int count = 0;
    // -1 while there is no current item.
    int at = -1;
    // The wish to play, which is already true while a track is still opening.
    bool wanted = false;
    double rate = 1.0;
    // Steps in for the length when the track's own durationMs is 0.
    qint64 duration = 0;
    qint64 position = 0;
    bool shuffled = false;
    Repeat repeat = Repeat::Off;
    bool stems = false;
    std::optional<Preset> preset;
    Vocals vocalFacts;
    bool station = false;
    double level = 1.0;
    // Left empty, it means no cover for any track.
    std::function<std::optional<QUrl>(const std::optional<QString> &)> art;
    QStringList calls;
    // Part of the object's copied state, which the tables rely on when they put a saved copy back.
    std::vector<std::function<void()>> listeners;

    // Setting a field tells nobody; a test calls this after its changes. The listeners run inside
    // the call, so the new state is published when it returns.
    void changed() {
        for (auto &fn : listeners)
            fn();
    }

    std::optional<Item> current() const override { return item; }
    int queueCount() const override { return count; }
    int index() const override { return at; }
    bool playWhenReady() const override { return wanted; }
    double speed() const override { return rate; }
    qint64 durationMs() const override { return duration; }
    qint64 positionMs() const override { return position; }
    bool shuffle() const override { return shuffled; }
    Repeat repeatMode() const override { return repeat; }
    bool stemsPlaying() const override { return stems; }
    double master() const override { return level; }
    std::optional<Preset> currentPreset() const override { return preset; }
    Vocals vocals() const override { return vocalFacts; }
    std::optional<QUrl> artUrl(const std::optional<QString> &thumb, int px) const override {
        // Checked on each request, so a cover asked for in another size fails whichever test
        // triggers it.
        EXPECT_EQ(px, 600);
        return art ? art(thumb) : std::nullopt;
    }
    void onChange(std::function<void()> fn) override { listeners.push_back(std::move(fn)); }

    void play() override { calls << "play"; }
    void pause() override { calls << "pause"; }
    void next() override { calls << "next"; }
    void previous() override { calls << "previous"; }
    void seekTo(qint64 ms) override { calls << QStringLiteral("seek %1").arg(ms); }
    void toggleShuffle() override { calls << "toggleShuffle"; }
    // The mode is written as its number, which the command table then expects: Off is 0, All is 1
    // and One is 2.
    void setRepeat(Repeat mode) override { calls << QStringLiteral("repeat %1").arg(int(mode)); }
    // Takes the value over and tells the listeners, unlike the other commands, which only leave a
    // note and change no state.
    void setMaster(double v) override {
        calls << QStringLiteral("master %1").arg(v);
        level = v;
        changed();
    }
    void applyNextPreset() override { calls << "nextPreset"; }
    void toggleVocalsMute() override { calls << "toggleVocalsMute"; }
    void applyFullMix() override { calls << "fullMix"; }
    void applyKaraokeMix() override { calls << "karaokeMix"; }
    bool stationSet() const override { return station; }
    void radioPlay() override { calls << "radioPlay"; }
    void radioPause() override { calls << "radioPause"; }
    void radioStop() override { calls << "radioStop"; }
    void radioToggle() override { calls << "radioToggle"; }
};

Track song(const QString &title, std::optional<QString> thumb = std::nullopt) {
    Track t;
    // Built from the title, so songs with different titles are different tracks.
    t.ratingKey = QStringLiteral("rk-") + title;
    t.title = title;
    t.artist = QStringLiteral("Artist");
    t.album = QStringLiteral("Album");
    // Three minutes and number 4 are what the base row of the state table expects back, as
    // 180000000 microseconds and track number 4.
    t.durationMs = 180000;
    t.index = 4;
    t.thumb = std::move(thumb);
    return t;
}

// Records the signals a service sends, as seen by another connection.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // In order of arrival, so back() is the newest.
    std::vector<QDBusMessage> messages;
    int count(const QString &member) const {
        return int(
            std::count_if(messages.begin(), messages.end(), [&](const auto &m) { return m.member() == member; }));
    }
public slots:
    // The parameter type has to match the SLOT strings used to connect, because Qt looks the slot
    // up by that text at run time.
    void onMessage(const QDBusMessage &m) { messages.push_back(m); }
};

QByteArray png(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray out;
    // Writes straight into out, and has to be open for writing before the image is saved into it.
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}
} // namespace

TEST(NowPlayingInfo, MetadataTable) {
    NowPlayingInfo full;
    // The queue item's number becomes a D-Bus object path, the form MPRIS asks for as a track id.
    full.trackId = NowPlayingInfo::trackPath(42);
    full.title = QStringLiteral("Song");
    full.artist = QStringLiteral("Artist \u00B7 Karaoke");
    full.album = QStringLiteral("Album");
    full.durationMs = 215000;
    full.trackNumber = 7;
    full.artUrl = QStringLiteral("file:///tmp/a.jpg");
    const QVariantMap m = full.metadata();
    EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(), QStringLiteral("/org/quavora/track/42"));
    EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("Song"));
    EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Artist \u00B7 Karaoke")});
    EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("Album"));
    // D-Bus values carry their type, and MPRIS wants a 64-bit length and a 32-bit track number, so
    // the types are checked beside the values.
    EXPECT_EQ(m.value("mpris:length").metaType(), QMetaType::fromType<qlonglong>());
    // Milliseconds become microseconds: 215000 gives 215000000.
    EXPECT_EQ(m.value("mpris:length").toLongLong(), 215000000LL);
    EXPECT_EQ(m.value("xesam:trackNumber").metaType(), QMetaType::fromType<int>());
    EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 7);
    EXPECT_EQ(m.value("mpris:artUrl").toString(), QStringLiteral("file:///tmp/a.jpg"));

    // A live stream: no length, no number, no album, no cover.
    NowPlayingInfo live = MprisState::station(QStringLiteral("a1-b2"), QStringLiteral("Radio One"), true).item.value();
    const QVariantMap l = live.metadata();
    EXPECT_EQ(l.value("xesam:title").toString(), QStringLiteral("Radio One"));
    EXPECT_EQ(l.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Web Radio")});
    // What isn't known has to be missing altogether. A length of 0 or an empty album would be
    // shown as if it were real.
    for (const char *absent : {"mpris:length", "xesam:trackNumber", "xesam:album", "mpris:artUrl"})
        EXPECT_FALSE(l.contains(absent)) << absent;
    // A number below 0 falls back to 0, since a minus sign isn't allowed in an object path.
    EXPECT_EQ(NowPlayingInfo::trackPath(-1), QStringLiteral("/org/quavora/track/0"));
}

TEST(NowPlaying, MixLabelTable) {
    // The stems decide first: without them there is no label. No matching preset gives Custom mix,
    // and the built-in Full Mix gives none. The acapella flag renames only the built-in A
    // Cappella; the rows with c: ids show that the id decides and not the name.
    const struct {
        const char *name;
        bool stems;
        std::optional<Preset> preset;
        bool acapella;
        std::optional<QString> label;
    } cases[] = {
        {"karaoke with stems", true, Preset{"b:Karaoke", "Karaoke"}, false, QStringLiteral("Karaoke")},
        {"empty mix is the full mix", true, Preset{"b:Full Mix", "Full Mix"}, false, std::nullopt},
        {"original file whatever the mix", false, Preset{"b:Karaoke", "Karaoke"}, false, std::nullopt},
        {"no preset matches", true, std::nullopt, false, QStringLiteral("Custom mix")},
        {"a cappella with the flag", true, Preset{"b:A Cappella", "A Cappella"}, true, QStringLiteral("Acapella")},
        {"a cappella without the flag", true, Preset{"b:A Cappella", "A Cappella"}, false,
         QStringLiteral("A Cappella")},
        {"custom preset named like it", true, Preset{"c:A Cappella", "A Cappella"}, true, QStringLiteral("A Cappella")},
        {"custom preset named Full Mix", true, Preset{"c:Full Mix", "Full Mix"}, false, QStringLiteral("Full Mix")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NowPlaying::label(c.stems, c.preset, c.acapella), c.label) << c.name;
}

// SetUp starts the service over a FakeSource and connects the probe to its signals; the tests then
// change src, call changed() and read the bus.
class NowPlayingBus : public ::testing::Test, public BusProbe {
public: // the tables' steps drive the fixture
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(openProbe());
        settings = std::make_unique<Settings>(tmp.filePath(QStringLiteral("prefs")));
        art = std::make_unique<ArtLoader>(tmp.filePath(QStringLiteral("art")));
        auto owned = std::make_unique<FakeSource>();
        // Kept before the ownership moves into NowPlaying below. The pointer is good for as long
        // as np lives.
        src = owned.get();
        src->item = NowPlayingSource::Item{1, song(QStringLiteral("One"))};
        src->count = 2;
        src->at = 0;
        src->art = [this](const std::optional<QString> &thumb) -> std::optional<QUrl> {
            if (!thumb)
                return std::nullopt;
            // The address carries a token so that the cover test can prove it never gets onto the
            // bus.
            return peer.url(QStringLiteral("/art/") + *thumb + QStringLiteral("?X-Plex-Token=secret"));
        };
        NowPlaying::Options o;
        o.name = kName;
        // Handed over as a plain pointer, so the loader has to outlive np.
        o.art = art.get();
        o.artDir = tmp.filePath(QStringLiteral("art-mpris"));
        // Time stands still unless a test moves it, so the check for jumps has an exact elapsed
        // time to work with.
        o.clockMs = [this] { return clock; };
        np = std::make_unique<NowPlaying>(std::move(owned), settings.get(), o);
        ASSERT_EQ(np->center()->busName(), QStringLiteral("org.mpris.MediaPlayer2.") + kName);
        // The name really taken, which may have an instance ending, so the probe has to use it and
        // not build the name itself.
        service = np->center()->busName();
        for (const char *member : {"PropertiesChanged"})
            probe->connect(service, MprisService::objectPath, "org.freedesktop.DBus.Properties", member, &log,
                           SLOT(onMessage(QDBusMessage)));
        probe->connect(service, MprisService::objectPath, MprisService::playerInterface, "Seeked", &log,
                       SLOT(onMessage(QDBusMessage)));
    }
    // Also runs when SetUp has skipped or failed early, so np may still be null here; resetting it
    // then does nothing.
    void TearDown() override {
        np.reset();
        closeProbe();
    }

    // The signals already sent reach the probe before an answer to a later call does.
    void flushSignals() { all(); }

    QTemporaryDir tmp;
    FakePeer peer;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ArtLoader> art;
    FakeSource *src = nullptr;
    std::unique_ptr<NowPlaying> np;
    SignalLog log;
    // In milliseconds, like the source's positions.
    qint64 clock = 0;
};

TEST_F(NowPlayingBus, RootInterface) {
    const QVariantMap root = all(QStringLiteral("org.mpris.MediaPlayer2"));
    EXPECT_EQ(root.value("Identity").toString(), QStringLiteral("Quavora"));
    EXPECT_EQ(root.value("DesktopEntry").toString(), QStringLiteral("quavora"));
    EXPECT_TRUE(root.value("CanRaise").toBool());
    EXPECT_FALSE(root.value("CanQuit").toBool());
    EXPECT_FALSE(root.value("HasTrackList").toBool());
    int raised = 0;
    QObject::connect(np.get(), &NowPlaying::raiseRequested, [&] { ++raised; });
    call(QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Raise"));
    // Read right after the call, so the request to raise has to be passed on before the call is
    // answered.
    EXPECT_EQ(raised, 1);
}

TEST_F(NowPlayingBus, SecondInstanceTakesAnInstanceName) {
    // A connection of its own is needed, because the bus grants a name again to the connection
    // that already holds it and only turns others away.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
    {
        MprisService second([] { return 0; }, kName, other);
        // The ending with the process id is the form MPRIS gives for a further instance of the
        // same player.
        EXPECT_EQ(
            second.busName(),
            QStringLiteral("org.mpris.MediaPlayer2.%1.instance%2").arg(kName).arg(QCoreApplication::applicationPid()));
    }
    // Comes after the block, so the second service is gone before its connection is closed.
    QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    EXPECT_EQ(NowPlaying::Options().name, QStringLiteral("quavora"));
}

TEST_F(NowPlayingBus, PublishedStateTable) {
    // Each row changes the base state of item 1 of 2, paused and with no stems, and looks only at
    // the properties that the change is about.
    struct Case {
        const char *name;
        std::function<void(FakeSource &, Settings &)> change;
        std::function<void(const QVariantMap &)> check;
    };
    const Case cases[] = {
        {"base: title, album, number, track id, length", [](FakeSource &, Settings &) {},
         [](const QVariantMap &p) {
             const QVariantMap m = p.value("Metadata").toMap();
             EXPECT_EQ(m.value("xesam:title").toString(), QStringLiteral("One"));
             EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Artist")});
             EXPECT_EQ(m.value("xesam:album").toString(), QStringLiteral("Album"));
             EXPECT_EQ(m.value("xesam:trackNumber").toInt(), 4);
             EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
                       QStringLiteral("/org/quavora/track/1"));
             EXPECT_EQ(m.value("mpris:length").toLongLong(), 180000000LL);
             EXPECT_FALSE(m.contains("mpris:artUrl"));
             // There is an item and nobody wants it to play, which is Paused; Stopped is for no
             // item at all.
             EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Paused"));
         }},
        {"stems with the Karaoke mix",
         [](FakeSource &s, Settings &) {
             s.stems = true;
             s.preset = Preset{"b:Karaoke", "Karaoke"};
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList().value(0),
                       QStringLiteral("Artist \u00B7 Karaoke"));
         }},
        {"stems with the empty mix",
         [](FakeSource &s, Settings &) {
             s.stems = true;
             s.preset = Preset{"b:Full Mix", "Full Mix"};
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList().value(0),
                       QStringLiteral("Artist"));
         }},
        {"original whatever the mix",
         [](FakeSource &s, Settings &) {
             // The preset matches, but stems stays false: the original file sounds the same
             // whatever the mix, so no label is added.
             s.preset = Preset{"b:Karaoke", "Karaoke"};
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList().value(0),
                       QStringLiteral("Artist"));
         }},
        {"Acapella with the flag",
         [](FakeSource &s, Settings &st) {
             s.stems = true;
             s.preset = Preset{"b:A Cappella", "A Cappella"};
             // The flag comes from the settings and not from the source, which is why each row
             // gets both.
             st.setAcapella(true);
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList().value(0),
                       QStringLiteral("Artist \u00B7 Acapella"));
         }},
        {"custom mix", [](FakeSource &s, Settings &) { s.stems = true; },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList().value(0),
                       QStringLiteral("Artist \u00B7 Custom mix"));
         }},
        {"paused: Paused with the speed as rate", [](FakeSource &s, Settings &) { s.rate = 1.5; },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Paused"));
             EXPECT_DOUBLE_EQ(p.value("Rate").toDouble(), 1.5);
             // MPRIS wants the range to hold both 1.0 and the rate in use, so the maximum has to
             // follow a speed of 1.5.
             EXPECT_LE(p.value("MinimumRate").toDouble(), 1.0);
             EXPECT_DOUBLE_EQ(p.value("MaximumRate").toDouble(), 1.5);
         }},
        {"wanted (buffering or playing): Playing", [](FakeSource &s, Settings &) { s.wanted = true; },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
             EXPECT_DOUBLE_EQ(p.value("Rate").toDouble(), 1.0);
         }},
        {"a zero speed never shows as rate 0", [](FakeSource &s, Settings &) { s.rate = 0; },
         [](const QVariantMap &p) { EXPECT_DOUBLE_EQ(p.value("Rate").toDouble(), 1.0); }},
        {"durationMs 0, the player's 215000",
         [](FakeSource &s, Settings &) {
             // With no length in the track the player's own is used, again turned into
             // microseconds.
             s.item->track.durationMs = 0;
             s.duration = 215000;
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("Metadata").toMap().value("mpris:length").toLongLong(), 215000000LL);
         }},
        {"last item, repeat Off: no next", [](FakeSource &s, Settings &) { s.at = 1; },
         [](const QVariantMap &p) {
             // Position 1 in a queue of 2 is the end, and with repeat off nothing follows. Going
             // back stays possible.
             EXPECT_FALSE(p.value("CanGoNext").toBool());
             EXPECT_TRUE(p.value("CanGoPrevious").toBool());
             EXPECT_EQ(p.value("LoopStatus").toString(), QStringLiteral("None"));
         }},
        {"last item, repeat All: next",
         [](FakeSource &s, Settings &) {
             s.at = 1;
             s.repeat = Repeat::All;
         },
         [](const QVariantMap &p) {
             // The same place in the queue, but repeating all lets the last item be followed by
             // the first.
             EXPECT_TRUE(p.value("CanGoNext").toBool());
             EXPECT_EQ(p.value("LoopStatus").toString(), QStringLiteral("Playlist"));
         }},
        {"repeat One, shuffled",
         [](FakeSource &s, Settings &) {
             s.repeat = Repeat::One;
             s.shuffled = true;
         },
         [](const QVariantMap &p) {
             EXPECT_EQ(p.value("LoopStatus").toString(), QStringLiteral("Track"));
             EXPECT_TRUE(p.value("Shuffle").toBool());
         }},
        {"no current item: empty, Stopped", [](FakeSource &s, Settings &) { s.item.reset(); },
         [](const QVariantMap &p) {
             // Nothing of the last track may stay behind when the item goes.
             EXPECT_TRUE(p.value("Metadata").toMap().isEmpty());
             EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Stopped"));
             EXPECT_FALSE(p.value("CanGoNext").toBool());
             EXPECT_FALSE(p.value("CanGoPrevious").toBool());
             EXPECT_EQ(p.value("Position").toLongLong(), 0);
         }},
    };
    // Taken after NowPlaying has registered itself, so the copy holds its listener. A copy made
    // earlier would cut the connection when it is put back.
    const FakeSource base = *src;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *src = base;
        // Not part of the fake, so putting the copy back doesn't undo it.
        settings->setAcapella(false);
        c.change(*src, *settings);
        src->changed();
        c.check(all());
    }
}

TEST_F(NowPlayingBus, PositionAndSignals) {
    // Position is read live, not from the last publish.
    src->position = 12345;
    // No changed() came before this, so a value remembered from the last publish would still say
    // 0.
    EXPECT_EQ(prop("Position").toLongLong(), 12345000LL);
    // A paused player that moved without anyone playing it has jumped.
    src->changed();
    flushSignals();
    // Position 0 was published and the clock hasn't moved, so 12345 ms can only be a jump.
    ASSERT_EQ(log.count("Seeked"), 1);
    EXPECT_EQ(log.messages.back().arguments().value(0).toLongLong(), 12345000LL);

    // Emptied so that the counts below belong to this step alone.
    log.messages.clear();
    src->wanted = true;
    src->changed();
    flushSignals();
    ASSERT_GE(log.count("PropertiesChanged"), 1);
    // Refers into the log's vector, where a new message may move the elements, so it is used up
    // before the next flush.
    const QDBusMessage &m = log.messages.back();
    EXPECT_EQ(m.arguments().value(0).toString(), QString::fromLatin1(MprisService::playerInterface));
    const QVariantMap changed = plain(m.arguments().value(1)).toMap();
    EXPECT_EQ(changed.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_FALSE(changed.contains("Metadata")); // only what differs
    EXPECT_EQ(log.count("Seeked"), 0);

    // Three seconds of playing later, 3 s further on: no jump.
    clock += 3000;
    // 12345 + 3000 = 15345 ms is just where three seconds at normal speed should lead, so there is
    // nothing to announce.
    src->position += 3000;
    src->changed();
    flushSignals();
    EXPECT_EQ(log.count("Seeked"), 0);
    // Then a jump to 100 s.
    src->position = 100000;
    // The clock stands still this time, so the expected place is still 15345 ms and 100000 is far
    // off.
    src->changed();
    flushSignals();
    ASSERT_EQ(log.count("Seeked"), 1);
    EXPECT_EQ(log.messages.back().arguments().value(0).toLongLong(), 100000000LL);
    // A new track starting at 0 is no seek.
    src->item = NowPlayingSource::Item{2, song(QStringLiteral("Two"))};
    src->position = 0;
    src->changed();
    flushSignals();
    // Still the one from before, as the log wasn't emptied: a new item number makes the fall from
    // 100 s to 0 a fresh start.
    EXPECT_EQ(log.count("Seeked"), 1);
}

TEST_F(NowPlayingBus, CommandTable) {
    const struct {
        const char *name;
        // Left empty in rows that need no preparation, so the loop checks it before the call.
        std::function<void(FakeSource &, Settings &)> given;
        // Gets the whole fixture, so a row can make several calls and change the fake in between.
        std::function<void(NowPlayingBus &)> act;
        QStringList calls;
    } cases[] = {
        {"Play", {}, [](NowPlayingBus &t) { t.player("Play"); }, {"play"}},
        {"Pause", {}, [](NowPlayingBus &t) { t.player("Pause"); }, {"pause"}},
        {"Stop pauses", {}, [](NowPlayingBus &t) { t.player("Stop"); }, {"pause"}},
        {"PlayPause while paused", {}, [](NowPlayingBus &t) { t.player("PlayPause"); }, {"play"}},
        {"PlayPause while wanted",
         [](FakeSource &s, Settings &) { s.wanted = true; },
         [](NowPlayingBus &t) { t.player("PlayPause"); },
         {"pause"}},
        {"Next", {}, [](NowPlayingBus &t) { t.player("Next"); }, {"next"}},
        {"Previous", {}, [](NowPlayingBus &t) { t.player("Previous"); }, {"previous"}},
        {"Previous with lockScreenMix and stems cycles the mix",
         [](FakeSource &s, Settings &st) {
             // Both halves are needed to turn Previous into a mix step: playing stems and the
             // setting. The next two rows leave out one each.
             s.stems = true;
             st.setLockScreenMix(true);
         },
         [](NowPlayingBus &t) { t.player("Previous"); },
         {"nextPreset"}},
        {"Previous with lockScreenMix on the original",
         [](FakeSource &, Settings &st) { st.setLockScreenMix(true); },
         [](NowPlayingBus &t) { t.player("Previous"); },
         {"previous"}},
        {"Previous with stems, lockScreenMix off",
         [](FakeSource &s, Settings &) { s.stems = true; },
         [](NowPlayingBus &t) { t.player("Previous"); },
         {"previous"}},
        {"SetPosition 30 s",
         {},
         [](NowPlayingBus &t) {
             // The path names the current item, number 1; 30000000 microseconds reach the player
             // as 30000 ms.
             t.player("SetPosition",
                      {QVariant::fromValue(QDBusObjectPath("/org/quavora/track/1")), qlonglong(30000000)});
         },
         {"seek 30000"}},
        {"SetPosition -2 s -> 0",
         {},
         [](NowPlayingBus &t) {
             t.player("SetPosition",
                      {QVariant::fromValue(QDBusObjectPath("/org/quavora/track/1")), qlonglong(-2000000)});
         },
         {"seek 0"}},
        {"SetPosition of a stale track",
         {},
         [](NowPlayingBus &t) {
             // The call was meant for item 9, which isn't playing. A late call from the desktop
             // must not move the track that has started since.
             t.player("SetPosition",
                      {QVariant::fromValue(QDBusObjectPath("/org/quavora/track/9")), qlonglong(5000000)});
         },
         {}},
        {"Seek +5 s from 10 s",
         [](FakeSource &s, Settings &) { s.position = 10000; },
         [](NowPlayingBus &t) { t.player("Seek", {qlonglong(5000000)}); },
         {"seek 15000"}},
        {"Seek -30 s from 10 s",
         [](FakeSource &s, Settings &) { s.position = 10000; },
         [](NowPlayingBus &t) { t.player("Seek", {qlonglong(-30000000)}); },
         {"seek 0"}},
        {"Seek without an item",
         [](FakeSource &s, Settings &) { s.item.reset(); },
         [](NowPlayingBus &t) { t.player("Seek", {qlonglong(5000000)}); },
         {}},
        {"LoopStatus None/Track/Playlist/other",
         {},
         [](NowPlayingBus &t) {
             // An unknown word counts as None, so four settings leave four commands, the last one
             // turning repeat off.
             for (const char *v : {"None", "Track", "Playlist", "Bogus"})
                 t.set("LoopStatus", QString::fromLatin1(v));
         },
         {"repeat 0", "repeat 2", "repeat 1", "repeat 0"}},
        {"Shuffle On when off toggles, On when on does not",
         {},
         [](NowPlayingBus &t) {
             t.set("Shuffle", true);
             // The fake only notes the toggle, so its state is changed by hand. The second true
             // then finds shuffle on and does nothing, and the false toggles it: two commands from
             // three settings.
             t.src->shuffled = true;
             t.set("Shuffle", true);
             t.set("Shuffle", false);
         },
         {"toggleShuffle", "toggleShuffle"}},
        {"OpenUri and Rate do nothing",
         {},
         [](NowPlayingBus &t) {
             // Opening addresses isn't offered, so the call is dropped whatever it names; setting
             // the rate is ignored the same way.
             t.player("OpenUri", {QStringLiteral("file:///etc/passwd")});
             t.set("Rate", 2.0);
         },
         {}},
        {"station: play, pause, stop, toggle go to the radio; next and previous do nothing",
         [](FakeSource &s, Settings &st) {
             s.station = true;
             // Stems and the setting are on, so on the player Previous would step the mix. With a
             // station it must do nothing.
             s.stems = true;
             st.setLockScreenMix(true);
         },
         [](NowPlayingBus &t) {
             for (const char *m : {"Play", "Pause", "Stop", "PlayPause", "Next", "Previous"})
                 t.player(QString::fromLatin1(m));
         },
         {"radioPlay", "radioPause", "radioStop", "radioToggle"}},
        {"station: positions and modes still reach the player",
         [](FakeSource &s, Settings &) { s.station = true; },
         [](NowPlayingBus &t) {
             t.player("SetPosition",
                      {QVariant::fromValue(QDBusObjectPath("/org/quavora/track/1")), qlonglong(1000000)});
             t.set("LoopStatus", QStringLiteral("Track"));
         },
         {"seek 1000", "repeat 2"}},
    };
    const FakeSource base = *src;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        *src = base;
        settings->setLockScreenMix(false);
        if (c.given)
            c.given(*src, *settings);
        // After the preparation, so only commands caused by the bus call are compared.
        src->calls.clear();
        c.act(*this);
        EXPECT_EQ(src->calls, c.calls);
    }
}

TEST_F(NowPlayingBus, StationKeepsItsOwnInformation) {
    src->station = true;
    // Puts the station's state on the bus directly, past the source, and the player must then
    // leave it alone.
    np->center()->publish(MprisState::station(QStringLiteral("a1-b2"), QStringLiteral("Radio One"), true));
    src->item = NowPlayingSource::Item{2, song(QStringLiteral("Two"))};
    // The player moves on to another track while the station plays. The change is heard, but it
    // must not replace the station's title.
    src->changed();
    const QVariantMap p = all();
    EXPECT_EQ(p.value("Metadata").toMap().value("xesam:title").toString(), QStringLiteral("Radio One"));
    EXPECT_EQ(p.value("Metadata").toMap().value("xesam:artist").toStringList(),
              QStringList{QStringLiteral("Web Radio")});
    EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Playing"));
    EXPECT_FALSE(p.value("CanGoNext").toBool());
    // The radio stops: the player's information comes back.
    src->station = false;
    // Clearing the flag runs no listener here, so the player's state is asked for by hand.
    np->publish();
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Two"));
}

TEST_F(NowPlayingBus, ToggleVocalsTable) {
    using V = NowPlayingSource::Vocals;
    // Flipping the mute is enough only while no solo is on and the mute is the whole reason for
    // the silence. Under another stem's solo, or at level 0, it would leave the vocals silent, so
    // the full mix is applied. Vocals that are heard under a solo go to karaoke.
    const struct {
        const char *name;
        V vocals;
        QString call;
    } cases[] = {
        {"vocals muted, no solo: unmute", V{.silent = true, .anySolo = false, .mutedEntry = true}, "toggleVocalsMute"},
        {"full mix: mute", V{.silent = false, .anySolo = false, .mutedEntry = false}, "toggleVocalsMute"},
        {"A Cappella (vocals solo): karaoke", V{.silent = false, .anySolo = true, .mutedEntry = false}, "karaokeMix"},
        {"Rhythm (drums and bass solo): full mix", V{.silent = true, .anySolo = true, .mutedEntry = false}, "fullMix"},
        {"vocals at level 0: full mix", V{.silent = true, .anySolo = false, .mutedEntry = false}, "fullMix"},
        {"vocals muted under a solo: full mix", V{.silent = true, .anySolo = true, .mutedEntry = true}, "fullMix"},
    };
    for (const auto &c : cases) {
        src->vocalFacts = c.vocals;
        src->calls.clear();
        np->toggleVocals();
        EXPECT_EQ(src->calls, QStringList{c.call}) << c.name;
    }
    src->calls.clear();
    np->cycleMix();
    EXPECT_EQ(src->calls, QStringList{"nextPreset"});
}

TEST_F(NowPlayingBus, CoverIsALocalJpegAndTheLaterTrackWins) {
    // The first cover answers late, the second early.
    peer.route("GET", "/art/*", [](const FakeRequest &r) {
        FakeResponse out;
        // Told apart by the end of the path, which is the thumb name of the first track.
        const bool slow = r.path.endsWith(u"/a");
        out.body = png(64, 64, slow ? 0xffff0000 : 0xff0000ff);
        // 600 ms against 50 ms: the first track's cover arrives when the second track is already
        // current and has its own.
        out.delayMs = slow ? 600 : 50;
        return out;
    });
    src->item = NowPlayingSource::Item{2, song(QStringLiteral("A"), QStringLiteral("a"))};
    src->changed();
    src->item = NowPlayingSource::Item{3, song(QStringLiteral("B"), QStringLiteral("b"))};
    src->changed();
    ASSERT_TRUE(testutil::spinUntil([&] { return np->center()->state().item->artUrl != QString(); }));
    // Let the late cover arrive too.
    const QUrl slowUrl = peer.url("/art/a?X-Plex-Token=secret");
    // A cached entry proves that the late cover really arrived; without that, the test could pass
    // because it never came.
    ASSERT_TRUE(testutil::spinUntil([&] { return art->cached(slowUrl).has_value(); }));
    // Gives a wrongly applied late cover the time to show itself, since nothing can be waited for
    // when nothing should happen.
    testutil::spinFor(200);

    const QString artUrl = metadata().value("mpris:artUrl").toString();
    ASSERT_TRUE(artUrl.startsWith(u"file://")) << artUrl.toStdString();
    // The address of the cover on the server holds the token, and anyone on the session bus can
    // read the metadata. So a local file is named instead.
    EXPECT_FALSE(artUrl.contains(u"secret"));
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("B"));
    const QString file = QUrl(artUrl).toLocalFile();
    EXPECT_TRUE(file.startsWith(tmp.filePath(QStringLiteral("art-mpris"))));
    QImageReader reader(file);
    // The server sent a PNG, so the file was encoded anew and not just copied.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    const QImage cover = reader.read();
    ASSERT_FALSE(cover.isNull());
    // JPEG doesn't keep colours exactly, so the middle pixel is held against limits and not one
    // value.
    EXPECT_GT(qBlue(cover.pixel(32, 32)), 200); // the second track's blue, not the first's red
    EXPECT_LT(qRed(cover.pixel(32, 32)), 50);
    // The directory holds only the cover in use, so it doesn't grow with each track.
    EXPECT_EQ(QDir(tmp.filePath(QStringLiteral("art-mpris"))).entryList(QDir::Files).size(), 1);

    // A track without a cover shows none.
    src->item = NowPlayingSource::Item{4, song(QStringLiteral("C"))};
    src->changed();
    // The last track's cover must not stay on show for a song that has none.
    EXPECT_FALSE(metadata().contains("mpris:artUrl"));
}

// The bridge over the real player and its presets.
class NowPlayingPlayer : public PlaybackFixture, public BusProbe {
protected:
    const QStringList fourStems{"vocals", "drums", "bass", "other"};

    void SetUp() override {
        PlaybackFixture::SetUp();
        // Comes after the base SetUp, so the base TearDown has something to clean up when the test
        // is skipped.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        ASSERT_TRUE(openProbe());
    }
    // The order follows who uses whom: np holds pointers to the loader and, through its source, to
    // the player, so it goes first, and the base, which owns the player, goes last.
    void TearDown() override {
        np.reset();
        closeProbe();
        art.reset();
        PlaybackFixture::TearDown();
    }

    // A player on the first of `count` songs (as an open of `source` would leave it) and its bridge.
    PlaybackManager &bridge(int count, SourceKind source) {
        auto &p = make();
        p.playTracks(tracks(count));
        // An original file has no stems, so its list is emptied; the names and the source kind set
        // below have to agree.
        PlaybackProbe::setStemNames(p, source == SourceKind::Stems ? fourStems : QStringList());
        PlaybackProbe::setSource(p, source);
        art = std::make_unique<ArtLoader>(tmp.filePath(QStringLiteral("art")));
        NowPlaying::Options o;
        o.name = QStringLiteral("quavoraplayer");
        o.art = art.get();
        o.artDir = tmp.filePath(QStringLiteral("art-mpris"));
        // Made once the queue, stems and source are set, so the first state it publishes is
        // already the right one.
        np = std::make_unique<NowPlaying>(std::make_unique<PlayerSource>(&p, plex.get(), nullptr, settings.get()),
                                          settings.get(), o);
        service = np->center()->busName();
        // Also catches a bridge left over from before: the name would still be taken and this one
        // would get an instance ending.
        EXPECT_EQ(service, QStringLiteral("org.mpris.MediaPlayer2.quavoraplayer"));
        return p;
    }
    Mix preset(const QString &name) {
        for (const MixPreset &p : MixPresets::all())
            if (p.name == name)
                return p.build(fourStems).value();
        // A wrong name in a table marks the test as failed but lets it go on with an empty mix.
        ADD_FAILURE() << name.toStdString();
        return {};
    }

    std::unique_ptr<ArtLoader> art;
    std::unique_ptr<NowPlaying> np;
};

TEST_F(NowPlayingPlayer, ArtistLineFollowsTheLiveMix) {
    const struct {
        const char *name;
        SourceKind source;
        QString mix; // a built-in preset's name; empty: `other`
        Mix other;
        bool acapella;
        // Both presets then match the same mix. The custom one comes first in order and has a c:
        // id, so the flag doesn't rename it.
        bool customACappella; // the listener kept a preset named "A Cappella" with the same mix
        QString artist;
    } cases[] = {
        {"Karaoke", SourceKind::Stems, "Karaoke", {}, false, false, "Artist \u00B7 Karaoke"},
        {"empty mix", SourceKind::Stems, "", {}, false, false, "Artist"},
        {"Full Mix as a preset", SourceKind::Stems, "Full Mix", {}, false, false, "Artist"},
        {"original file, Karaoke mix", SourceKind::Original, "Karaoke", {}, false, false, "Artist"},
        {"A Cappella with the flag", SourceKind::Stems, "A Cappella", {}, true, false, "Artist \u00B7 Acapella"},
        {"A Cappella without it", SourceKind::Stems, "A Cappella", {}, false, false, "Artist \u00B7 A Cappella"},
        {"a custom A Cappella keeps its name",
         SourceKind::Stems,
         "A Cappella",
         {},
         true,
         true,
         "Artist \u00B7 A Cappella"},
        {"Rhythm", SourceKind::Stems, "Rhythm", {}, false, false, "Artist \u00B7 Rhythm"},
        {"no preset",
         SourceKind::Stems,
         "",
         {{"vocals", StemSetting{0.3f, false, false}}},
         false,
         false,
         "Artist \u00B7 Custom mix"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the bus name before the next bridge is made. Assigning over the old one wouldn't
        // do, as the new object is built before the old one is destroyed.
        np.reset();
        settings->setAcapella(c.acapella);
        CustomPreset::save(*settings, c.customACappella ? QList<CustomPreset>{{"A Cappella", preset("A Cappella")}}
                                                        : QList<CustomPreset>{});
        auto &p = bridge(2, c.source);
        p.applyMix(c.mix.isEmpty() ? c.other : preset(c.mix)); // the player's listeners republish
        EXPECT_EQ(artist(), c.artist);
        EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Song 0"));
    }
}

TEST_F(NowPlayingPlayer, CommandsDriveThePlayer) {
    auto &p = bridge(2, SourceKind::Original);
    const qint64 first = p.current()->uid;
    // Nothing is heard yet, but the wish to play is enough for the desktop to show Playing.
    EXPECT_EQ(prop("PlaybackStatus").toString(), QStringLiteral("Playing")); // wanted, still opening
    EXPECT_TRUE(prop("CanGoNext").toBool());
    EXPECT_EQ(metadata().value("mpris:length").toLongLong(), 200000000LL);

    player("Pause");
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(prop("PlaybackStatus").toString(), QStringLiteral("Paused"));
    player("PlayPause");
    EXPECT_TRUE(p.playWhenReady());
    // MPRIS's Stop is only a pause here, so Play can go on with the same item. The player's own
    // stop, at the end of this test, clears the queue.
    player("Stop"); // keeps the queue and the item
    EXPECT_FALSE(p.playWhenReady());
    EXPECT_EQ(p.current()->uid, first);
    player("Play");
    EXPECT_TRUE(p.playWhenReady());

    SignalLog log;
    probe->connect(service, MprisService::objectPath, MprisService::playerInterface, "Seeked", &log,
                   SLOT(onMessage(QDBusMessage)));
    // Takes the item's number and microseconds: 5000000 is 5 s.
    setPosition(first, 5000000);
    EXPECT_EQ(p.positionMs(), 5000);
    EXPECT_EQ(prop("Position").toLongLong(), 5000000LL);
    // The player told its listeners, so the desktop hears of the jump.
    ASSERT_EQ(log.count("Seeked"), 1);
    EXPECT_EQ(log.messages.back().arguments().value(0).toLongLong(), 5000000LL);
    setPosition(first, -2000000);
    // The track is still opening, so the position is one waiting to be used; it is read directly
    // to see that -2 s became 0.
    EXPECT_EQ(PlaybackProbe::pendingPositionMs(p), 0);
    // No item has this number, so the position stays at the 0 set just before.
    setPosition(first + 100, 9000000); // meant for another item
    EXPECT_EQ(p.positionMs(), 0);
    // Seek is relative: 0 s plus 7 s is 7 s, and the 60 s back that follow would end at -53 s and
    // stop at 0.
    player("Seek", {qlonglong(7000000)});
    EXPECT_EQ(p.positionMs(), 7000);
    player("Seek", {qlonglong(-60000000)});
    EXPECT_EQ(p.positionMs(), 0);

    set("Shuffle", true);
    EXPECT_TRUE(p.shuffle());
    EXPECT_TRUE(prop("Shuffle").toBool());
    set("Shuffle", false);
    EXPECT_FALSE(p.shuffle());

    player("Next");
    EXPECT_EQ(p.index(), 1);
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Song 1"));
    EXPECT_FALSE(prop("CanGoNext").toBool()); // the last item under Off
    set("LoopStatus", QStringLiteral("Playlist"));
    EXPECT_EQ(p.repeatMode(), RepeatMode::All);
    // Nothing in the queue has moved; the change of repeat mode alone has to be published, and
    // makes a next track possible.
    EXPECT_TRUE(prop("CanGoNext").toBool());
    EXPECT_EQ(prop("LoopStatus").toString(), QStringLiteral("Playlist"));
    set("LoopStatus", QStringLiteral("Track"));
    EXPECT_EQ(p.repeatMode(), RepeatMode::One);
    set("LoopStatus", QStringLiteral("None"));
    EXPECT_EQ(p.repeatMode(), RepeatMode::Off);

    player("Previous"); // at 0 s: the item before
    EXPECT_EQ(p.index(), 0);
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Song 0"));

    p.stop(); // the queue is cleared
    // No item is left, so the metadata goes empty, as in the table for the fake source.
    EXPECT_TRUE(metadata().isEmpty());
    EXPECT_EQ(prop("PlaybackStatus").toString(), QStringLiteral("Stopped"));
}

// The desktop's volume is the player's master volume, both ways: a Set moves the master (clamped to 0...1),
// and every change of the master, wherever it came from, is announced.
TEST_F(NowPlayingPlayer, VolumeIsTheMasterVolume) {
    auto &p = bridge(1, SourceKind::Original);
    p.setMaster(0.85f);
    EXPECT_NEAR(prop("Volume").toDouble(), 0.85, 1e-6);
    SignalLog log;
    probe->connect(service, MprisService::objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                   "PropertiesChanged", &log, SLOT(onMessage(QDBusMessage)));
    // The Volume of the last PropertiesChanged that carried one, or -1.
    const auto announced = [&] {
        // Searched from the newest back, because a PropertiesChanged lists only what differs and
        // the last one may not mention the volume.
        for (auto it = log.messages.rbegin(); it != log.messages.rend(); ++it) {
            const QVariantMap changed = plain(it->arguments().value(1)).toMap();
            if (changed.contains(QStringLiteral("Volume")))
                return changed.value(QStringLiteral("Volume")).toDouble();
        }
        return -1.0;
    };
    const struct {
        const char *what;
        // The sign picks the side the change comes from, as no real volume is below 0.
        double set; // by the desktop; below 0: the player's own slider to `expected`
        double expected;
    } rows[] = {
        {"the desktop sets 0.3", 0.3, 0.3},
        {"above 1 is 1", 1.7, 1.0},
        {"the player's slider", -1, 0.5},
        {"0 silences", 0.0, 0.0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.set >= 0)
            set(QStringLiteral("Volume"), r.set);
        else
            p.setMaster(float(r.expected));
        EXPECT_NEAR(p.master(), r.expected, 1e-6);
        // The bus carries the slider's value and the engine gets its cube: 0.3 gives 0.027.
        EXPECT_NEAR(p.engine()->masterGain(), std::pow(r.expected, 3), 1e-4);
        EXPECT_NEAR(prop("Volume").toDouble(), r.expected, 1e-6);
        // The signal takes its own way to the probe, so it is waited for. Each row moves to a
        // value other than the one before it, so an old announcement can't satisfy the wait.
        EXPECT_TRUE(testutil::spinUntil([&] { return std::abs(announced() - r.expected) < 1e-6; })) << announced();
    }
}

TEST_F(NowPlayingPlayer, PreviousStepsTheMixOnlyWithStemsAndTheSetting) {
    settings->setLockScreenMix(true);
    auto &p = bridge(2, SourceKind::Stems);
    // Worked out before the button is pressed, as the press changes the mix it starts from.
    const MixPreset expected = MixPresets::next(*settings, fourStems, p.mix());
    player("Previous");
    EXPECT_EQ(p.index(), 0);
    // The mix is what shows the step: the track is the first one before and after.
    EXPECT_EQ(MixPresets::current(*settings, fourStems, p.mix()), expected);
    EXPECT_EQ(artist(), QStringLiteral("Artist \u00B7 ") + expected.name);

    // Without the setting the button goes back a track.
    player("Next");
    settings->setLockScreenMix(false);
    const Mix kept = p.mix();
    player("Previous");
    EXPECT_EQ(p.index(), 0);
    // The track changes twice in this part, and the mix is carried along both times.
    EXPECT_EQ(p.mix(), kept);

    // Playing the original, it goes back a track whatever the setting.
    np.reset();
    settings->setLockScreenMix(true);
    auto &q = bridge(2, SourceKind::Original);
    // Moves to the second track first, so that going back shows in the index.
    player("Next");
    player("Previous");
    EXPECT_EQ(q.index(), 0);
}

TEST_F(NowPlayingPlayer, MixActionsOnTheLiveMix) {
    auto &p = bridge(2, SourceKind::Stems);
    const StemSetting quiet{0.5f, false, false};
    // The default level with the mute set, which is what a toggle leaves for vocals that had no
    // entry.
    const StemSetting muted{StemSetting::defaultLevel, true, false};
    // A quieter drum track tells a vocals toggle (which keeps it) from a preset (which drops it).
    const struct {
        const char *name;
        Mix from;
        Mix after;
    } cases[] = {
        {"muted vocals are unmuted", {{"vocals", muted}, {"drums", quiet}}, {{"drums", quiet}}},
        {"audible vocals are muted", {{"drums", quiet}}, {{"vocals", muted}, {"drums", quiet}}},
        {"A Cappella: Karaoke", preset("A Cappella"), preset("Karaoke")},
        {"Rhythm: the full mix", preset("Rhythm"), {}},
        {"vocals muted under a solo: the full mix", {{"vocals", muted}, {"drums", StemSetting{0.5f, false, true}}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        p.applyMix(c.from);
        np->toggleVocals();
        // Both sides are normalised, because unmuted vocals may keep an entry at their default
        // while the expected mix has none.
        EXPECT_EQ(MixPresets::normalized(p.mix()), MixPresets::normalized(c.after));
    }

    // Cycling walks the bar's presets and wraps.
    p.applyMix({});
    QStringList seen;
    // Six presets apply to these stems, since No Guitar can't be built. Steps seven and eight are
    // therefore the first two of a second round.
    for (int i = 0; i < 8; ++i) {
        np->cycleMix();
        // value() throws when no preset matches, so a step that ends on an unknown mix can't go
        // unnoticed.
        seen << MixPresets::current(*settings, fourStems, p.mix()).value().name;
    }
    EXPECT_EQ(seen, (QStringList{"Karaoke", "A Cappella", "No Drums", "Rhythm", "No Bass", "Full Mix", "Karaoke",
                                 "A Cappella"}));
    EXPECT_EQ(artist(), QStringLiteral("Artist \u00B7 A Cappella"));
}

#include "NowPlayingTest.moc"
