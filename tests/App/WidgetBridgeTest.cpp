#include "App/WidgetBridge.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Playback/CustomPreset.h"
#include "Playback/MixPresets.h"
#include "Shared/WidgetStore.h"
#include "support/FileText.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFutureInterface>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <QCoro/QCoroFuture>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using testutil::readFile;
using testutil::spinUntil;

namespace {

StemSetting at(float level, bool muted = false, bool solo = false) { return StemSetting{level, muted, solo}; }

WidgetBridge::Input stemsPlaying(Mix mix, QStringList names = {"vocals", "drums", "bass", "other"}) {
    WidgetBridge::Input in;
    in.current = true;
    in.title = QStringLiteral("Harbour Lights");
    in.artist = QStringLiteral("The Tidewater");
    in.thumb = QStringLiteral("/library/metadata/7/thumb/1");
    in.playing = true;
    in.stems = true;
    in.names = std::move(names);
    in.mix = std::move(mix);
    return in;
}

struct Fixture {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    Settings settings{QDir(tmp.path()).filePath("prefs"), &secrets};
    QString dir = QDir(tmp.path()).filePath("group");
    QTimer *timer = new QTimer; // adopted by the bridge
    WidgetBridge::Input input;
    int fetches = 0;
    QFutureInterface<void> gate; // the slow picture arrives when it finishes
    bool slow = false;
    std::unique_ptr<WidgetBridge> bridge;

    Fixture() {
        gate.reportStarted();
        WidgetBridge::Options o;
        o.dir = dir;
        o.timer = timer;
        o.pixelRatio = 2;
        o.fetch = [this](QUrl url) -> QCoro::Task<std::optional<QImage>> {
            ++fetches;
            if (slow)
                co_await gate.future();
            QImage picture(600, 400, QImage::Format_RGB32);
            picture.fill(url.path().contains("blue") ? Qt::blue : Qt::red);
            co_return picture;
        };
        bridge = std::make_unique<WidgetBridge>(o);
        bridge->attach([this] { return input; }, &settings,
                       [](const std::optional<QString> &thumb, int px) -> std::optional<QUrl> {
                           return QUrl(QStringLiteral("http://127.0.0.1:9") + *thumb + "?px=" + QString::number(px));
                       });
    }
    WidgetSnapshot stored() {
        bridge->waitForDisk();
        return WidgetStore::load(dir);
    }
    bool stored(const WidgetSnapshot &s) { return stored() == s; }
    // The single-shot timer running out.
    void fire() {
        timer->stop();
        QMetaObject::invokeMethod(timer, "timeout");
    }
};

} // namespace

TEST(WidgetBridge, MakesTheSnapshot) {
    Fixture f;
    const WidgetBridge &b = *f.bridge;
    EXPECT_EQ(b.make(WidgetBridge::Input{}, f.settings), WidgetSnapshot{});

    WidgetBridge::Input original = stemsPlaying({});
    original.stems = false;
    original.names.clear();
    WidgetSnapshot titles;
    titles.title = original.title;
    titles.artist = original.artist;
    titles.playing = true;
    EXPECT_EQ(b.make(original, f.settings), titles);

    // The mix's name.
    EXPECT_EQ(b.make(stemsPlaying({{"drums", at(0.3f)}}), f.settings).mix, "Custom Mix");
    const Mix acappella{{"vocals", at(0.8f, false, true)}};
    EXPECT_EQ(b.make(stemsPlaying(acappella), f.settings).mix, "A Cappella");
    EXPECT_EQ(b.make(stemsPlaying({{"vocals", at(0.8f, true)}}), f.settings).next, "A Cappella");
    f.settings.setAcapella(true);
    EXPECT_EQ(b.make(stemsPlaying(acappella), f.settings).mix, "Acapella");
    EXPECT_EQ(b.make(stemsPlaying({{"vocals", at(0.8f, true)}}), f.settings).next, "Acapella");
    CustomPreset::add(f.settings, "A Cappella", {{"drums", at(0.f, true)}});
    EXPECT_EQ(b.make(stemsPlaying({{"drums", at(0.f, true)}}), f.settings).mix, "A Cappella"); // the listener's own

    // Levels as shown.
    struct Level {
        const char *name;
        std::optional<float> level; // none: no entry in the mix
        double stored;
        int percent;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const QList<Level> levels{
        {"missing", std::nullopt, double(0.8f), 100},
        {"0.4", 0.4f, double(0.4f), 25},
        {"0.9", 0.9f, double(0.9f), 127},
        {"1.0", 1.0f, 1.0, 156},
        {"1.2", 1.2f, double(1.2f), 156},
        {"0", 0.f, 0, 0},
        {"-0.5", -0.5f, -0.5, 0},
        {"NaN", nan, double(0.8f), 100},
        {"infinity", inf, double(0.8f), 100},
    };
    for (const Level &c : levels) {
        SCOPED_TRACE(c.name);
        Mix mix;
        if (c.level)
            mix.insert("bass", at(*c.level));
        const WidgetSnapshot snap = b.make(stemsPlaying(mix), f.settings);
        ASSERT_EQ(snap.stems.size(), 4);
        EXPECT_EQ(snap.stems[2].name, "bass");
        EXPECT_DOUBLE_EQ(snap.stems[2].level, c.stored);
        EXPECT_EQ(snap.stems[2].percent, c.percent);
        // What is written reads back as it was made (a NaN would have voided it).
        EXPECT_EQ(WidgetSnapshot::fromJson(snap.toJson()), snap);
    }

    // Labels, colours and order.
    const WidgetSnapshot snap = b.make(stemsPlaying({{"mix", at(0.5f, true)}}, {"kazoo", "mix", "vocals"}), f.settings);
    ASSERT_EQ(snap.stems.size(), 3);
    EXPECT_EQ(snap.stems[0], (WidgetStem{"vocals", "Vocals", 0xFF7AB6, double(0.8f), 100, false, false}));
    EXPECT_EQ(snap.stems[1], (WidgetStem{"mix", "Original Mix", 0x8E8E93, double(0.5f), 39, true, false}));
    EXPECT_EQ(snap.stems[2], (WidgetStem{"kazoo", "Kazoo", 0x8E8E93, double(0.8f), 100, false, false}));
}

TEST(WidgetBridge, TenChangesWriteOnceAfterTheLast) {
    Fixture f;
    for (int i = 1; i <= 10; ++i) {
        f.input = stemsPlaying({{"vocals", at(float(i) / 10)}});
        f.bridge->publish(f.input, f.settings, false);
        EXPECT_TRUE(f.timer->isActive());
        EXPECT_GT(f.timer->remainingTime(), 500); // restarted at every change
    }
    EXPECT_TRUE(f.timer->isSingleShot());
    EXPECT_EQ(f.timer->interval(), 600);
    EXPECT_EQ(f.bridge->writes, 0);
    EXPECT_FALSE(QFile::exists(WidgetStore::defaultsPath(f.dir)));
    f.fire();
    EXPECT_EQ(f.bridge->writes, 1);
    const WidgetSnapshot got = f.stored();
    ASSERT_FALSE(got.stems.isEmpty());
    EXPECT_EQ(got.stems[0].level, double(1.0f));
    EXPECT_EQ(got, f.bridge->make(f.input, f.settings));
}

TEST(WidgetBridge, ChangeAndBackWritesTheFirstAgainAndSkipsEqualOnes) {
    Fixture f;
    const WidgetBridge::Input first = stemsPlaying({}), other = stemsPlaying({{"drums", at(0.2f)}});
    f.bridge->publish(first, f.settings, true);
    ASSERT_TRUE(f.stored(f.bridge->make(first, f.settings)));
    f.bridge->publish(other, f.settings, false);
    f.bridge->publish(first, f.settings, false); // back within the delay
    EXPECT_TRUE(f.timer->isActive());
    f.fire();
    EXPECT_EQ(f.bridge->writes, 2);
    EXPECT_TRUE(f.stored(f.bridge->make(first, f.settings)));
    f.bridge->publish(first, f.settings, false); // equal to the last: skipped
    EXPECT_FALSE(f.timer->isActive());
    EXPECT_EQ(f.bridge->writes, 2);
}

TEST(WidgetBridge, ForcedWritesAtOnceAndSupersedesTheWaitingOne) {
    Fixture f;
    const WidgetBridge::Input a = stemsPlaying({}), b = stemsPlaying({{"drums", at(0.2f)}});
    f.bridge->publish(a, f.settings, false);
    f.bridge->publish(b, f.settings, true);
    EXPECT_FALSE(f.timer->isActive());
    EXPECT_TRUE(f.stored(f.bridge->make(b, f.settings)));
    f.fire(); // a late tick finds nothing waiting
    EXPECT_EQ(f.bridge->writes, 1);
    QFile::remove(WidgetStore::defaultsPath(f.dir));
    f.bridge->publish(b, f.settings, true); // equal to the last, still written
    EXPECT_TRUE(f.stored(f.bridge->make(b, f.settings)));
    EXPECT_EQ(f.bridge->writes, 2);
}

TEST(WidgetBridge, AFloodOfForcedPublishesWaitsAsOneWriteAndQuitDoesNotWaitForIt) {
    Fixture f;
    std::atomic<bool> release{false};
    const auto hold = [&] { testutil::holdUntil([&] { return release.load(); }); };
    const auto flood = [&] {
        WidgetBridge::Input last;
        for (int i = 0; i < 20000; ++i) { // remote nudges, as fast as the bus brings them
            last = stemsPlaying({{"vocals", at(float(i % 101) / 100)}});
            f.bridge->publish(last, f.settings, true);
        }
        return last;
    };
    f.bridge->onDiskThread(hold); // the disk is busy while they come
    const WidgetBridge::Input last = flood();
    EXPECT_EQ(f.bridge->writes, 20000);
    release = true;
    f.bridge->waitForDisk();
    EXPECT_EQ(f.bridge->diskWrites(), 1) << "the newest snapshot took the place of every waiting one";
    EXPECT_TRUE(f.stored(f.bridge->make(last, f.settings)));

    // Quit right after another flood: at most the one snapshot the disk already took, then the stopped one.
    release = false;
    f.bridge->onDiskThread(hold);
    f.input = flood();
    release = true;
    f.bridge->publishStopped();
    EXPECT_LE(f.bridge->diskWrites(), 1 + 2);
    EXPECT_EQ(WidgetStore::load(f.dir), WidgetBridge::stopped(f.bridge->make(f.input, f.settings)));
}

TEST(WidgetBridge, AtExitTheLastSongIsWrittenStoppedWithoutAMix) {
    Fixture f;
    f.input = stemsPlaying({{"drums", at(0.2f)}});
    f.bridge->publish(f.input, f.settings, false); // still waiting when the program quits
    ASSERT_TRUE(f.timer->isActive());
    f.bridge->publishStopped();
    EXPECT_FALSE(f.timer->isActive());
    // On disk before it returns: the process may end right after.
    const WidgetSnapshot got = WidgetStore::load(f.dir);
    EXPECT_EQ(got.title, "Harbour Lights");
    EXPECT_EQ(got.artist, "The Tidewater");
    EXPECT_FALSE(got.playing);
    EXPECT_TRUE(got.mix.isEmpty());
    EXPECT_TRUE(got.next.isEmpty());
    EXPECT_TRUE(got.stems.isEmpty()); // no stem buttons left that nothing would answer
    EXPECT_EQ(got, WidgetBridge::stopped(f.bridge->make(f.input, f.settings)));
    f.fire(); // the change that waited is not written over it
    EXPECT_EQ(f.stored(), got);

    // Nothing current: an empty snapshot.
    f.input = {};
    f.bridge->publishStopped();
    EXPECT_EQ(WidgetStore::load(f.dir), WidgetSnapshot{});
}

TEST(WidgetBridge, ArtFollowsTheSong) {
    Fixture f;
    const QString art = *WidgetStore::artPath(f.dir);
    f.input = stemsPlaying({});
    f.bridge->changed();
    ASSERT_TRUE(spinUntil([&] { return f.bridge->savedArt().has_value(); }));
    EXPECT_EQ(f.fetches, 1);
    // The picture is written at once (forced) and named by the snapshot.
    EXPECT_EQ(f.stored().art, f.input.thumb);
    QImageReader reader(art);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(600, 600)); // 300 x 300 at pixel ratio 2, aspect ignored
    EXPECT_EQ(QFile::permissions(art) & 0x0077, QFileDevice::Permissions{}); // private

    // The next song of the same album: no new fetch, the picture named from the first moment.
    f.input.title = QStringLiteral("Second Song");
    f.bridge->changed();
    EXPECT_EQ(f.fetches, 1);
    EXPECT_EQ(f.bridge->last()->art, f.input.thumb);

    // A song without artwork: "art" absent, the old file kept.
    const QByteArray before = readFile(art);
    f.input.thumb.reset();
    f.bridge->changed();
    EXPECT_FALSE(f.bridge->last()->art);
    EXPECT_EQ(f.fetches, 1);
    f.fire();
    EXPECT_FALSE(f.stored().art);
    EXPECT_EQ(readFile(art), before);

    // A slow picture for a song skipped meanwhile is dropped.
    f.slow = true;
    f.input.thumb = QStringLiteral("/blue/thumb");
    f.bridge->changed();
    f.input.thumb = QStringLiteral("/red/thumb");
    f.bridge->changed();
    EXPECT_EQ(f.fetches, 3);
    int done = 0;
    QObject::connect(f.bridge.get(), &WidgetBridge::artDone, [&] { ++done; });
    f.gate.reportFinished();
    ASSERT_TRUE(spinUntil([&] { return done == 1; }));
    testutil::spinFor(50); // the dropped one would have finished by now
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f.bridge->savedArt(), f.input.thumb);
    const QImage written(art);
    EXPECT_GT(qRed(written.pixel(10, 10)), 200); // the red one, not the blue
}
