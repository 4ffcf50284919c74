/*
 * Drives an EqController over a temporary folder and an AudioSession with injected outputs, and
 * checks how route changes, edits and stored JSON become state, an active profile and published
 * parameters. The controller loads eq.json and reads the current route while it is constructed, so
 * a test plants its file and route first. Edits show in state() at once but reach the disk only
 * after saveDelayMs, so a test waits for the save before it reads the file back. onParams is
 * hooked up after construction, which keeps the start itself out of the counted publishes. The
 * last test replaces the injected route with a private PulseAudio server.
 */
#include "EQ/EqController.h"
#include "Dsp/EqMath.h"
#include "Platform/AudioSession.h"
#include "Platform/SoundServer.h"
#include "support/FileSizeLimit.h"
#include "support/PrivateSoundServer.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The controller turns this port into OutputDevice::speaker() whatever its name, so the tests
// compare with that and not with "Built-in Audio".
const AudioPort kSpeaker{AudioPort::builtInSpeaker, "Built-in Audio", "alsa_output.pci-0.analog-stereo"};
const AudioPort kCans{AudioPort::headphones, "Headphones", "cans"};
const AudioPort kBuds{AudioPort::bluetoothA2DP, "Buds", "bluez_output.1"};

// A controller declared after the fixture is destroyed before it, so the session it points to and
// the folder it writes to both outlive it.
struct Fixture {
    QTemporaryDir dir;
    AudioSession session;
    // Passing false sets the outputs without a routeChanged signal. The speaker is then already
    // the route when a controller is constructed.
    Fixture() { session.injectOutputs(QList<AudioPort>{kSpeaker}, false); }
    QString file() const { return dir.filePath("eq.json"); }
    // The file is flushed and closed when f goes out of scope, so a controller constructed
    // afterwards reads the whole text. A failed ASSERT leaves only this function, not the calling
    // test, and needs the void return type.
    void write(const QByteArray &json) {
        QFile f(file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    // Gives nullopt both for a file that cannot be opened and for one that does not decode. A test
    // that cares only about existence asks QFile::exists instead.
    std::optional<EqState> onDisk() const {
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return EqState::decode(f.readAll());
    }
};

// Waits out the save delay and the writer.
void settle(EqController &eq) {
    // The delay has to run out first: waitForWrites covers the writer's work, not a save that is
    // still waiting for its delay.
    EXPECT_TRUE(testutil::spinUntil([&] { return !eq.savePending(); }));
    eq.waitForWrites();
}

} // namespace

TEST(EqController, FirstRunLinksTheSpeakerAndWritesOnceAfterTheDelay) {
    Fixture fx;
    EqController eq(fx.dir.path(), &fx.session);
    EXPECT_EQ(eq.file(), fx.file());
    ASSERT_EQ(eq.state().profiles.size(), 2);
    EXPECT_EQ(eq.state().profiles[0].name, "Flat");
    EXPECT_EQ(eq.state().profiles[1].name, "Small Speaker Tune");
    ASSERT_TRUE(eq.active().has_value());
    EXPECT_EQ(eq.active()->id, "speaker"); // device-linked beats the default "flat"
    EXPECT_EQ(eq.device(), OutputDevice::speaker());
    EXPECT_EQ(eq.state().seenDevices, QList<OutputDevice>{OutputDevice::speaker()});
    // The first-run state lives only in memory at this point; its save is still waiting for the
    // delay.
    EXPECT_FALSE(QFile::exists(fx.file()));

    // A burst of edits within the delay: one write, 0.4 s after the last, holding the last state.
    // A busy machine may stretch a pause between edits past the delay: each such pause may write once more.
    QElapsedTimer t;
    t.start();
    qint64 lastEdit = 0;
    int longPauses = 0;
    for (int i = 0; i < 3; ++i) {
        if (i)
            testutil::spinFor(150);
        // Counts a pause that reached the delay, since the pending save may then have fired before
        // this edit. The test on i skips the first round, which has no earlier edit to measure
        // from. With pauses near 150 ms the count stays 0.
        longPauses += i && t.elapsed() - lastEdit >= EqController::saveDelayMs;
        eq.setGain("flat", 0, float(i + 1));
        lastEdit = t.elapsed();
    }
    // The file alone is not enough: after a long pause an earlier write may have created it while
    // the save of the last edit is still pending.
    EXPECT_TRUE(testutil::spinUntil([&] { return QFile::exists(fx.file()) && !eq.savePending(); }));
    // The 20 ms of slack is needed because lastEdit is read after setGain returns, so the delay
    // may have begun a little earlier. A coarse Qt timer may also fire up to 5% early, which is 20
    // ms of 400.
    EXPECT_GE(t.elapsed() - lastEdit, EqController::saveDelayMs - 20);
    eq.waitForWrites();
    EXPECT_GE(eq.writes(), 1);
    // Without a long pause both bounds are 1, so the three edits must have shared a single write.
    // One long pause allows 2.
    EXPECT_LE(eq.writes(), 1 + longPauses);
    const std::optional<EqState> disk = fx.onDisk();
    ASSERT_TRUE(disk.has_value());
    EXPECT_EQ(*disk, eq.state());
    // The last round has i = 2 and sets 3, so the file holds the final edit and not the first.
    EXPECT_EQ(disk->profiles[0].gains[0], 3.0f);
    EXPECT_EQ(disk->seenDevices, QList<OutputDevice>{OutputDevice::speaker()});

    // Loading it again gives the same state and writes nothing.
    EqController again(fx.dir.path(), &fx.session);
    EXPECT_EQ(again.state(), eq.state());
    settle(again);
    // The speaker is already in the stored seenDevices, so starting on it again adds nothing that
    // would need saving.
    EXPECT_EQ(again.writes(), 0);
}

TEST(EqController, FirstRunRecordsTheOutputInTheFile) {
    Fixture fx;
    QElapsedTimer t;
    t.start();
    EqController eq(fx.dir.path(), &fx.session);
    // No edit is made here: meeting the speaker for the first time is enough to schedule the
    // write.
    ASSERT_TRUE(testutil::spinUntil([&] { return QFile::exists(fx.file()); }));
    EXPECT_GE(t.elapsed(), EqController::saveDelayMs - 20);
    eq.waitForWrites();
    const std::optional<EqState> disk = fx.onDisk();
    ASSERT_TRUE(disk.has_value());
    EXPECT_EQ(disk->seenDevices, QList<OutputDevice>{OutputDevice::speaker()});
    EXPECT_EQ(disk->profiles, EqState::firstRun().profiles);
}

TEST(EqController, FollowsTheRoute) {
    Fixture fx;
    EqController eq(fx.dir.path(), &fx.session);
    std::vector<std::optional<EqParams>> published;
    // Hooked up after construction, so published[0] belongs to the first route change below.
    eq.onParams = [&](const std::optional<EqParams> &p) { published.push_back(p); };

    // New headphones: recorded first in the list, the default profile applies (Flat: no parameters).
    fx.session.injectOutputs(QList<AudioPort>{kCans, kSpeaker});
    EXPECT_EQ(eq.device(), (OutputDevice{AudioPort::headphones, "Headphones"}));
    EXPECT_EQ(eq.device().label(), "Wired Headphones");
    EXPECT_EQ(eq.active()->id, "flat");
    ASSERT_EQ(published.size(), 1u);
    // An empty optional means bypass: a profile with zero gains, zero preamp and no filters has
    // nothing to process.
    EXPECT_FALSE(published.back().has_value());
    EXPECT_EQ(eq.state().seenDevices.first(), eq.device());

    // Link a profile to them; unplugging and plugging back selects it; a known device keeps its place.
    const EqProfile cans = eq.create("Cans", eq.profile("speaker"));
    // The last argument adds the link when true and removes it when false.
    eq.link(cans.id, eq.device(), true);
    // Linking the device in use changes the active profile at once, without a route change.
    EXPECT_EQ(eq.active()->id, cans.id);
    fx.session.injectOutputs(QList<AudioPort>{kSpeaker});
    EXPECT_EQ(eq.active()->id, "speaker");
    fx.session.injectOutputs(QList<AudioPort>{kCans});
    EXPECT_EQ(eq.active()->id, cans.id);
    // Speaker and headphones have both been met before, so plugging them in again neither adds an
    // entry nor reorders the list.
    EXPECT_EQ(eq.state().seenDevices.size(), 2);
    EXPECT_EQ(eq.state().seenDevices.first().type, AudioPort::headphones);
    // This profile was copied from "speaker", whose gains are not zero, so there are parameters to
    // publish, unlike with Flat.
    ASSERT_TRUE(published.back().has_value());

    // No outputs: nothing changes.
    const size_t before = published.size();
    // The last device stays current while nothing is connected, so its profile stays active and
    // nothing is published.
    fx.session.injectOutputs(QList<AudioPort>{});
    EXPECT_EQ(eq.device().type, AudioPort::headphones);
    EXPECT_EQ(published.size(), before);

    // A device linked to one profile moves when linked to another.
    eq.link("flat", OutputDevice::speaker(), true);
    EXPECT_EQ(eq.profileFor(OutputDevice::speaker())->id, "flat");
    // The link was taken away from "speaker", which keeps a device on one profile at a time and
    // the lookup unambiguous.
    EXPECT_TRUE(eq.profile("speaker")->devices.isEmpty());
    eq.link("flat", OutputDevice::speaker(), false);
    // profileFor answers only from links and gives nullopt without one. active() is the call that
    // falls back to the default profile.
    EXPECT_FALSE(eq.profileFor(OutputDevice::speaker()).has_value());
}

TEST(EqController, KeepsThe24NewestDevices) {
    Fixture fx;
    EqController eq(fx.dir.path(), &fx.session);
    for (int i = 1; i <= 24; ++i)
        eq.setDevice({AudioPort::bluetoothA2DP, QStringLiteral("Dev %1").arg(i)});
    ASSERT_EQ(eq.state().seenDevices.size(), 24);
    // 25 met (the speaker first): the oldest is gone.
    EXPECT_FALSE(eq.state().seenDevices.contains(OutputDevice::speaker()));
    EXPECT_EQ(eq.state().seenDevices.last().name, "Dev 1");
    EXPECT_EQ(eq.state().seenDevices.first().name, "Dev 24");
    eq.setDevice({AudioPort::bluetoothA2DP, "Dev 5"}); // a returning device keeps its place
    EXPECT_EQ(eq.state().seenDevices.first().name, "Dev 24");
    // Newest come first, so "Dev n" sits at index 24 - n: Dev 24 at 0, Dev 5 at 19 and Dev 1 at
    // 23.
    EXPECT_EQ(eq.state().seenDevices[19].name, "Dev 5");
    eq.setDevice(OutputDevice::speaker()); // met again: new to the list
    EXPECT_EQ(eq.state().seenDevices.first(), OutputDevice::speaker());
    // The speaker had dropped out, so it goes in at the front as a new device and pushes out Dev
    // 1, leaving Dev 2 as the oldest.
    EXPECT_EQ(eq.state().seenDevices.last().name, "Dev 2");
}

// With automatic off, an existing manual id wins; otherwise the default applies, and an unknown
// default gives way to the first profile. No profile in this file is linked to a device, so links
// cannot decide the outcome.
TEST(EqController, ActiveProfileRule) {
    Fixture fx;
    fx.write(R"({"automatic":true,"manualId":"b","defaultId":"c","profiles":[
        {"id":"a","name":"A"},{"id":"b","name":"B"},{"id":"c","name":"C"}]})");
    EqController eq(fx.dir.path(), &fx.session);
    EXPECT_EQ(eq.active()->id, "c"); // automatic: the stored manual id is ignored
    eq.setAutomatic(false);
    EXPECT_EQ(eq.state().manualId, "b"); // an existing manual id stays
    EXPECT_EQ(eq.active()->id, "b");
    eq.setAutomatic(true);
    // Turning automatic on clears the manual id, whereas loading a file with both set keeps it.
    // That is why the next switch to manual pins "c", the profile then active, and not the earlier
    // "b".
    EXPECT_FALSE(eq.state().manualId.has_value());
    EXPECT_EQ(eq.active()->id, "c");
    eq.setAutomatic(false); // no manual id: pins the active profile
    EXPECT_EQ(eq.state().manualId, "c");
    eq.select("a");
    EXPECT_FALSE(eq.state().automatic);
    EXPECT_EQ(eq.active()->id, "a");
    eq.remove("a"); // the manual choice is gone: falls through
    EXPECT_FALSE(eq.state().manualId.has_value());
    EXPECT_EQ(eq.active()->id, "c");
    eq.remove("c"); // the default goes: the first remaining becomes default
    EXPECT_EQ(eq.state().defaultId, "b");
    EXPECT_EQ(eq.active()->id, "b");
    eq.remove("b"); // the last profile stays
    // Removing the only profile is ignored, so the list never becomes empty here and active()
    // still has something to return.
    EXPECT_EQ(eq.state().profiles.size(), 1);
    eq.setDefault("zzz");
    EXPECT_EQ(eq.active()->id, "b"); // unknown default: the first profile
}

TEST(EqController, RemoveKeepsOneProfileWhenAllShareTheId) {
    Fixture fx;
    fx.write(R"({"profiles":[{"id":"x","name":"One"},{"id":"x","name":"Two"}]})");
    EqController eq(fx.dir.path(), &fx.session);
    // Both entries match the id. Removing every match would empty the list, so the first one is
    // kept.
    eq.remove("x");
    ASSERT_EQ(eq.state().profiles.size(), 1);
    EXPECT_EQ(eq.state().profiles[0].name, "One");
    EXPECT_TRUE(eq.active().has_value());
}

TEST(EqController, EditsClampAndNamesStayOnOneLine) {
    Fixture fx;
    EqController eq(fx.dir.path(), &fx.session);
    eq.setGain("flat", 3, 20);
    eq.setGain("flat", 4, -30);
    eq.setGain("flat", 12, 5); // a band the profile lacks: nothing
    // Bands are held to -12..12 dB, so 20 becomes 12 and -30 becomes -12, and band 12 of a
    // ten-band profile changes nothing.
    EXPECT_EQ(eq.profile("flat")->gains, (QList<float>{0, 0, 0, 12, -12, 0, 0, 0, 0, 0}));
    eq.setPreamp("flat", -30);
    EXPECT_EQ(eq.profile("flat")->preamp, -24.0f);
    // setGains replaces the whole list and clamps each value but does not pad it, so the profile
    // now has three bands and index 5 below is out of range.
    eq.setGains("flat", {13, -13, 1});
    EXPECT_EQ(eq.profile("flat")->gains, (QList<float>{12, -12, 1}));
    eq.setGain("flat", 5, 3); // short after setGains: still nothing
    EXPECT_EQ(eq.profile("flat")->gains.size(), 3);

    EqFilter f;
    f.id = "p1";
    f.freq = 5;
    f.q = 50;
    f.gain = 40;
    f.slope = 96;
    // Adds the filter, or replaces the one with the same id. Stored values are clamped: frequency
    // to 10..22000, q to 0.1..20 and gain to at most 24, while a slope of 96 passes unchanged.
    eq.putFilter("flat", f);
    EqFilter stored = eq.profile("flat")->filters.at(0);
    EXPECT_EQ(stored.freq, 10.0f);
    EXPECT_EQ(stored.q, 20.0f);
    EXPECT_EQ(stored.gain, 24.0f);
    EXPECT_EQ(stored.slope, 96);
    f.freq = 30000;
    f.q = 0.01f;
    eq.putFilter("flat", f); // same id: replaced
    ASSERT_EQ(eq.profile("flat")->filters.size(), 1);
    EXPECT_EQ(eq.profile("flat")->filters[0].freq, 22000.0f);
    EXPECT_EQ(eq.profile("flat")->filters[0].q, 0.1f);
    eq.removeFilter("flat", "p1");
    EXPECT_TRUE(eq.profile("flat")->filters.isEmpty());
    // The list is stored as given, so two filters with one id both stay, unlike with putFilter.
    // The nullopt leaves the preamp alone.
    eq.setFilters("flat", {f, f}, std::nullopt);
    EXPECT_EQ(eq.profile("flat")->filters.size(), 2);
    // A paste goes through the same clamp: "Fc -5 Hz" or "Gain 300 dB" never reach the engine or the curve.
    EqFilter wild = f;
    wild.freq = -5;
    wild.gain = 300;
    wild.q = 0;
    eq.setFilters("flat", {wild}, std::nullopt);
    ASSERT_EQ(eq.profile("flat")->filters.size(), 1);
    EXPECT_EQ(eq.profile("flat")->filters[0].freq, 10.0f);
    EXPECT_EQ(eq.profile("flat")->filters[0].gain, 24.0f);
    EXPECT_EQ(eq.profile("flat")->filters[0].q, 0.1f);
    eq.setFilters("flat", {f, f}, std::nullopt);
    // Still the -24 set near the top of the test, since none of the calls with nullopt touched it.
    EXPECT_EQ(eq.profile("flat")->preamp, -24.0f);
    // An empty list clears the filters, and a given preamp is clamped like one from setPreamp: 30
    // becomes 24.
    eq.setFilters("flat", {}, 30.0f);
    EXPECT_EQ(eq.profile("flat")->preamp, 24.0f);

    // A name of spaces alone is ignored and the old one stays. Otherwise each line break character
    // becomes one space and outer spaces are kept, so "\r\n" turns into two spaces.
    eq.rename("flat", "  ");
    EXPECT_EQ(eq.profile("flat")->name, "Flat");
    eq.rename("flat", " My\nDesk ");
    EXPECT_EQ(eq.profile("flat")->name, " My Desk ");
    const EqProfile made = eq.create("Two\r\nLines", std::nullopt);
    EXPECT_EQ(made.name, "Two  Lines");
    EXPECT_EQ(made.gains, QList<float>(10, 0.0f));
    // create cannot keep an old name as rename does, so a blank one falls back to "Profile".
    EXPECT_EQ(eq.create(" ", std::nullopt).name, "Profile");

    // A copy gets new filter ids and none of the devices.
    const EqProfile copy = eq.create("Copy", eq.profile("speaker"));
    EXPECT_EQ(copy.gains, eq.profile("speaker")->gains);
    // "speaker" is linked to the speaker device; had the copy taken the link too, one device would
    // lead to two profiles.
    EXPECT_TRUE(copy.devices.isEmpty());
    EXPECT_EQ(copy.id, copy.id.toLower());
    EXPECT_NE(copy.id, made.id);
    EXPECT_EQ(eq.state().profiles.last(), copy);

    // Unknown ids change nothing but still publish.
    int publishes = 0;
    eq.onParams = [&](const std::optional<EqParams> &) { ++publishes; };
    const EqState before = eq.state();
    eq.setPreamp("nope", 3);
    EXPECT_EQ(eq.state(), before);
    EXPECT_EQ(publishes, 1);
}

TEST(EqController, ParametersAndAntiClip) {
    Fixture fx;
    fx.write(R"({"defaultId":"p","profiles":[{"id":"p","name":"P"}]})");
    EqController eq(fx.dir.path(), &fx.session);
    EXPECT_FALSE(eq.currentParams().has_value()); // flat, preamp 0: bypass

    eq.setPreamp("p", -1);
    ASSERT_TRUE(eq.currentParams().has_value());
    EXPECT_TRUE(eq.currentParams()->filters.isEmpty());
    EXPECT_EQ(eq.currentParams()->preampDb, -1.0f);

    // A +4 dB shelf peaks at about +4 dB at the bottom of the range.
    EqFilter shelf;
    shelf.id = "s";
    shelf.type = FilterType::LowShelf;
    shelf.freq = 1000;
    shelf.gain = 4;
    eq.setFilters("p", {shelf}, 0.0f);
    const float peak = -EqMath::autoPreampDb({shelf}, 0);
    EXPECT_NEAR(peak, 4.0f, 0.01f);
    ASSERT_TRUE(eq.currentParams().has_value());
    EXPECT_EQ(eq.currentParams()->filters, QList<EqFilter>{shelf});
    // With anti-clip on, the lower of the user's preamp and -peak is used. For a peak of about 4
    // dB, 0 gives -4, -6 stays -6 because it already leaves room, and -2 gives -4. With anti-clip
    // off, -2 passes through.
    EXPECT_FLOAT_EQ(eq.currentParams()->preampDb, -peak);
    eq.setPreamp("p", -6);
    EXPECT_FLOAT_EQ(eq.currentParams()->preampDb, -6);
    eq.setPreamp("p", -2);
    EXPECT_FLOAT_EQ(eq.currentParams()->preampDb, -peak);
    eq.setAntiClip(false);
    EXPECT_FLOAT_EQ(eq.currentParams()->preampDb, -2);
    eq.setEnabled(false);
    EXPECT_FALSE(eq.currentParams().has_value());

    // Starts as a default EqParams, which has no shelf in it, so the comparison at the end can
    // hold only if onParams was called.
    std::optional<EqParams> last = EqParams{};
    eq.onParams = [&](const std::optional<EqParams> &p) { last = p; };
    eq.setEnabled(true);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, *eq.currentParams());
}

TEST(EqController, UnreadableFilesGiveTheFirstRunAndAreKeptAside) {
    const struct {
        QByteArray content;
        // The third row is rejected for its trailing commas, so "mine" must not show up in the
        // profiles. "[1,2]" is valid JSON but not an object. The empty file has no content to
        // lose, so no copy is kept.
        bool kept;
    } rows[] = {{"not json", true}, {"[1,2]", true}, {R"({"profiles":[{"id":"mine"},],})", true}, {"", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.content.constData());
        // Each row gets its own folder, so a copy set aside for one row is not counted in the
        // next.
        Fixture fx;
        fx.write(row.content);
        EqController eq(fx.dir.path(), &fx.session);
        EXPECT_EQ(eq.state().profiles, EqState::firstRun().profiles);
        eq.waitForWrites();
        const QStringList asides = QDir(fx.dir.path()).entryList({"eq.json.bad-*"}, QDir::Files);
        ASSERT_EQ(asides.size(), row.kept ? 1 : 0);
        if (row.kept) {
            QFile aside(fx.dir.filePath(asides[0]));
            ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
            EXPECT_EQ(aside.readAll(), row.content);
        }
    }
    Fixture fx;
    // This file is readable, so it is not replaced by the two first-run profiles. Its empty list
    // is filled with one flat profile, because a state needs at least one.
    fx.write(R"({"profiles":[]})");
    EqController eq(fx.dir.path(), &fx.session);
    EXPECT_EQ(eq.state().profiles, QList<EqProfile>{EqProfile::flat()});
}

TEST(EqController, WhatIsNotARegularFileNeitherBlocksNorStopsTheStart) {
    const struct {
        const char *what;
        // Puts something other than a regular file at the path. Opening a pipe to read blocks
        // until a writer comes, and /dev/zero never ends, so either would hang a plain readAll.
        std::function<bool(const QString &)> plant;
    } rows[] = {
        {"pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"link to /dev/zero", [](const QString &p) { return QFile::link("/dev/zero", p); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Fixture fx;
        ASSERT_TRUE(row.plant(fx.file()));
        // Remembers where the log ends now, so a message from an earlier row cannot satisfy the
        // check below.
        const qint64 logAt = testutil::logSize();
        QElapsedTimer started;
        started.start();
        EqController eq(fx.dir.path(), &fx.session);
        EXPECT_LT(started.elapsed(), 5000) << "a read that waits for a writer or reads without end";
        EXPECT_EQ(eq.state().profiles, EqState::firstRun().profiles);
        eq.waitForWrites();
        const QString log = testutil::logSince(logAt);
        EXPECT_TRUE(log.contains("eq.json is not a regular file")) << log.toStdString();
        // Expects true for the link row, so the link is still in place and no regular file has
        // replaced it; for the pipe row it expects false.
        EXPECT_EQ(QFileInfo(fx.file()).isSymLink(), std::string(row.what) != "pipe") << "left alone";
    }
}

// A write the disk refuses (the folder made read-only, a full disk) leaves the listener's file as it was and
// is tried again by itself once the disk takes it, without another change to prompt it.
TEST(EqController, AFailedWriteIsTriedAgainOnceTheDiskTakesIt) {
    using Lift = std::function<void()>;
    const struct {
        const char *what;
        // Returns the call that ends the refusal. An empty function means the refusal could not be
        // set up, and the loop then skips the row.
        std::function<Lift(const QString &dir)> refuse; // none: this process writes there all the same
    } rows[] = {
        {"read-only folder",
         [](const QString &dir) -> Lift {
             const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
             // Without write permission no file can be created or renamed in the folder. Read and
             // execute stay, so eq.json can still be opened for the comparison.
             QFile::setPermissions(dir, QFile::ReadOwner | QFile::ExeOwner);
             if (QFile probe(dir + "/probe"); probe.open(QIODevice::WriteOnly)) { // root ignores the mode
                 probe.remove();
                 QFile::setPermissions(dir, all);
                 return {};
             }
             // Captures copies, because the argument is a temporary that is gone by the time the
             // loop calls this.
             return [dir, all] { QFile::setPermissions(dir, all); };
         }},
        {"full disk",
         [](const QString &) -> Lift {
             // Held by a shared_ptr because std::function needs a copyable callable; the limit
             // object lives as long as the returned lambda.
             auto full = std::make_shared<testutil::FileSizeLimit>(64); // less than any eq.json
             if (!full->ok())
                 return {};
             return [full] { full->lift(); };
         }},
    };
    int tried = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        Fixture fx;
        EqController eq(fx.dir.path(), &fx.session);
        // Lets the first-run file reach the disk before writing is refused, so there is an old
        // file to compare with.
        settle(eq);
        const std::optional<EqState> before = fx.onDisk();
        ASSERT_TRUE(before.has_value());
        const int writes = eq.writes();

        const Lift lift = row.refuse(fx.dir.path());
        if (!lift)
            continue;
        ++tried;
        eq.setGain("flat", 0, 5);
        settle(eq);
        // Both results are taken before lift(), since the retry may change the file and the count
        // as soon as writing works again.
        const std::optional<EqState> refused = fx.onDisk();
        const int writesRefused = eq.writes();
        lift();
        EXPECT_EQ(refused, before) << "the old file stays whole";
        // A refused attempt does not count in writes(), so the successful retry brings it to
        // exactly writes + 1.
        EXPECT_EQ(writesRefused, writes);
        ASSERT_TRUE(testutil::holdUntil([&] { return eq.writes() == writes + 1; })) << "never tried again";
        EXPECT_EQ(fx.onDisk(), eq.state());
        EXPECT_EQ(eq.state().profiles[0].gains[0], 5.0f);
    }
    if (tried == 0)
        GTEST_SKIP() << "this process writes through a read-only folder and past a file size limit";
}

// The whole path on a real sound server: default-output changes switch the device and its profile.
TEST(EqController, FollowsARealSoundServer) {
    // Declared first and so destroyed last: the controller goes first, then the session with its
    // connection, then the folder and the server.
    PrivateSoundServer pulse({{"alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio"},
                              {"bluez_sink.00_11_22_33_44_55.a2dp_sink", "Buds"}});
    if (!pulse.running())
        GTEST_SKIP() << "no PulseAudio server to start";
    QTemporaryDir dir;
    AudioSession session(std::make_unique<SoundServer>(pulse.address()));
    EqController eq(dir.path(), &session);
    EXPECT_EQ(eq.device(), OutputDevice::speaker());
    EXPECT_EQ(eq.active()->id, "speaker");
    int published = 0;
    eq.onParams = [&](const std::optional<EqParams> &) { ++published; };

    ASSERT_TRUE(pulse.pactl({"set-default-sink", "bluez_sink.00_11_22_33_44_55.a2dp_sink"}));
    // The server reports the new default asynchronously, so the test has to keep spinning until
    // the controller has followed.
    ASSERT_TRUE(testutil::spinUntil([&] {
        return eq.device().type == AudioPort::bluetoothA2DP;
    })); // generous: a busy machine runs many sound servers at once
    EXPECT_EQ(eq.device().label(), "Buds");
    EXPECT_EQ(eq.active()->id, "flat");
    // One switch of the default output publishes once, even though it changes both the device and
    // the profile.
    EXPECT_EQ(published, 1);
    const EqProfile buds = eq.create("Buds", std::nullopt);
    eq.link(buds.id, eq.device(), true);

    ASSERT_TRUE(pulse.pactl({"set-default-sink", "alsa_output.pci-0000_00_1f.3.analog-stereo"}));
    ASSERT_TRUE(testutil::spinUntil([&] { return eq.device() == OutputDevice::speaker(); }));
    EXPECT_EQ(eq.active()->id, "speaker");
    ASSERT_TRUE(pulse.pactl({"set-default-sink", "bluez_sink.00_11_22_33_44_55.a2dp_sink"}));
    // Waits for the profile rather than the device, which shows that the link made above is found
    // again when the sink returns.
    ASSERT_TRUE(testutil::spinUntil([&] { return eq.active()->id == buds.id; }));
    EXPECT_EQ(eq.state().seenDevices.size(), 2);
}
