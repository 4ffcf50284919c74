/*
 * Exercises Settings, which keeps preferences in a JSON file and credentials in a secret store. A
 * setter changes the value in memory and announces it; the file follows after a pause, at flush()
 * or when the store is destroyed, so tests flush or close before they look at the JSON. Opening a
 * second Settings on the same folder plays the next launch, while the fixture's secret store stays
 * and plays the keychain, which a test can make unavailable. Listeners run inside the setter on
 * the GUI thread, but changes from other threads reach them only through the event loop. One test
 * starts this program again as a child to check saving on SIGTERM.
 */
#include "Core/Settings.h"
#include "Core/Log.h"
#include "Core/MemorySecretStore.h"
#include "Core/QuitOnSignal.h"
#include "support/TestUtil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaProperty>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace {

// Each Settings gets a pointer to `secrets`, so it must be gone before the fixture is. Because the
// secret store belongs to the fixture, what one Settings puts there is found by the next.
struct SettingsTest : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore secrets;

    // Each call builds a new store from what is on disk and in `secrets` at that moment. An
    // earlier store's pending changes are not in the file yet, so flush or destroy that one first.
    std::unique_ptr<Settings> open() { return std::make_unique<Settings>(dir.path(), &secrets); }
    QString filePath() const { return dir.filePath("settings.json"); }
    QByteArray fileBytes() const {
        QFile f(filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // No file or broken JSON gives an empty object, so a check that a key is absent also holds
    // when there is no file.
    QJsonObject fileObject() const { return QJsonDocument::fromJson(fileBytes()).object(); }
    // Replaces the whole file, and is meant to run before open(): a store that already exists has
    // done its reading.
    void writeFile(const QJsonObject &o) {
        QFile f(filePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(o).toJson());
    }
};

// Reads through the meta-object, so tables can name properties as text. A wrong name is reported
// as a failure and gives an invalid value instead of reading property -1.
QVariant prop(const Settings &s, const char *name) {
    const QMetaObject *mo = s.metaObject();
    const int i = mo->indexOfProperty(name);
    EXPECT_GE(i, 0) << name;
    return i < 0 ? QVariant() : mo->property(i).read(&s);
}

// A property's value as comparable text (enumerations by case name).
QString text(const QVariant &v) {
    if (v.metaType().flags() & QMetaType::IsEnumeration)
        return v.toString();
    // A float widened to double shows its rounding: 0.85f is about 0.850000024. Six digits bring
    // it back to "0.85", the text used in the table of defaults.
    if (v.typeId() == QMetaType::Float)
        return QString::number(double(v.toFloat()), 'g', 6);
    return v.toString();
}

// Holds the name of the Qt property, which can differ from the key in storage: serversJson is kept
// under "servers".
struct Value {
    const char *property;
    QVariant value;
};

} // namespace

TEST_F(SettingsTest, FreshHomeReadsEveryDefault) {
    auto s = open();
    // Compared as text, so enumerations stand here by case name and the volume as "0.85".
    const Value expected[] = {
        {"serversJson", ""},       {"plexUrl", "http://192.168.1.2:32400"},
        {"plexUser", ""},          {"plexMachineId", ""},
        {"musicSectionTitle", ""}, {"stemUrl", "http://192.168.1.2:8765"},
        {"stemToken", ""},         {"stemServerOff", false},
        {"plexAccountToken", ""},  {"stemRoots", ""},
        {"theme", "Black"},        {"accent", "Music"},
        {"albumTheme", false},     {"stemQuality", "High"},
        {"cacheLimitGb", 10},      {"downloadsWifiOnly", true},
        {"downloadSort", 0},       {"keepStemMix", true},
        {"masterVolume", "0.85"},  {"tabLayout", "Library,Playlists,Search,Downloads,Settings"},
        {"karaokeVocals", 2},      {"karaokeSoftDb", -12},
        {"playbackSpeed", 1.0},    {"stemsOnly", false},
        {"noStems", false},        {"precacheCount", 5},
        {"hiddenNowPlaying", ""},  {"presets", ""},
        {"presetOrder", ""},       {"hiddenPresets", ""},
        {"lockedPreset", ""},      {"stationsJson", ""},
        {"lockScreenMix", false},  {"swipeUpQueue", true},
        {"acapella", false},       {"crossfadeSec", 0},
        {"sweetFades", true},      {"foldedArtLeft", false},
        {"libraryOrder", ""},      {"libraryHidden", ""},
        {"verboseLogging", false},
    };
    for (const auto &e : expected)
        EXPECT_EQ(text(prop(*s, e.property)), e.value.toString()) << e.property;
    // Every writable property of the store is in the table above.
    int writable = 0;
    // Starting at propertyOffset() leaves out what QObject brings along, such as objectName, which
    // is writable too.
    for (int i = s->metaObject()->propertyOffset(); i < s->metaObject()->propertyCount(); ++i)
        writable += s->metaObject()->property(i).isWritable();
    EXPECT_EQ(writable, int(std::size(expected)));
    // The table has 41 rows and keys() one entry more, so a new setting has to be added in both
    // places to keep this test passing.
    EXPECT_EQ(Settings::keys().size(), 42);
    EXPECT_TRUE(s->keychainProblem().isEmpty());
    EXPECT_TRUE(s->value("plexToken").isUndefined());
}

TEST_F(SettingsTest, ClientIdIsMadeOnceAndKeptAcrossLaunches) {
    QString first;
    {
        auto s = open();
        first = s->clientId();
        EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                        .match(first)
                        .hasMatch())
            << first.toStdString();
        // Nobody called flush() and the store is still alive, so the id does not wait for the
        // delayed write. A crash right after the first start would otherwise give the next launch
        // another id.
        EXPECT_EQ(fileObject().value("clientId").toString(), first); // written at once
    }
    EXPECT_EQ(open()->clientId(), first);

    // An empty stored id is replaced; servers would refuse it.
    writeFile({{"clientId", ""}});
    const QString fresh = open()->clientId();
    // 32 hex digits and four hyphens.
    EXPECT_EQ(fresh.size(), 36);
    EXPECT_EQ(open()->clientId(), fresh);
}

TEST_F(SettingsTest, ClampedSettersStoreTheClampedValue) {
    auto s = open();
    // Pairs of member pointers let one loop drive both settings. The rows show the ranges 0 to 50
    // and 0 to 12: -3 becomes 0, 80 becomes 50 and 20 becomes 12.
    struct Case {
        void (Settings::*set)(int);
        int (Settings::*get)() const;
        int in, stored;
    };
    const Case cases[] = {
        {&Settings::setPrecacheCount, &Settings::precacheCount, -3, 0},
        {&Settings::setPrecacheCount, &Settings::precacheCount, 80, 50},
        {&Settings::setPrecacheCount, &Settings::precacheCount, 7, 7},
        {&Settings::setCrossfadeSec, &Settings::crossfadeSec, 20, 12},
        {&Settings::setCrossfadeSec, &Settings::crossfadeSec, -1, 0},
        {&Settings::setCrossfadeSec, &Settings::crossfadeSec, 6, 6},
    };
    for (const auto &c : cases) {
        ((*s).*c.set)(c.in);
        EXPECT_EQ(((*s).*c.get)(), c.stored) << c.in;
    }
    s->flush();
    // The file holds the last value given to each setter, and these were inside the range.
    EXPECT_EQ(fileObject().value("precacheCount").toInt(), 7);
    EXPECT_EQ(fileObject().value("crossfadeSec").toInt(), 6);
    // Other numbers are stored as given.
    s->setKaraokeSoftDb(-99);
    s->setCacheLimitGb(0);
    EXPECT_EQ(s->karaokeSoftDb(), -99);
    EXPECT_EQ(s->cacheLimitGb(), 0);
}

TEST_F(SettingsTest, WrongTypedStoredValuesReadAsDefaults) {
    // Each value has the wrong type, is an unknown name or does not fit. Nothing is converted: the
    // text "false" leaves swipeUpQueue at its default of true, 1 does not count as true for
    // albumTheme, and 1.5 is not rounded for downloadSort. 1e12 is too large for an int and gives
    // the default 5, not the upper limit 50.
    writeFile({{"cacheLimitGb", "big"},
               {"theme", 3},
               {"stemQuality", "Ultra"},
               {"accent", "pink"},
               {"albumTheme", 1},
               {"downloadSort", 1.5},
               {"masterVolume", "loud"},
               {"tabLayout", 5},
               {"playbackSpeed", true},
               {"precacheCount", 1e12},
               {"swipeUpQueue", "false"},
               {"plexUrl", QJsonArray()}});
    auto s = open();
    EXPECT_EQ(s->cacheLimitGb(), 10);
    EXPECT_EQ(s->theme(), ThemeMode::Black);
    EXPECT_EQ(s->stemQuality(), StemQuality::High);
    EXPECT_EQ(s->accent(), Accent::Music); // raw values are case-sensitive
    EXPECT_FALSE(s->albumTheme());
    EXPECT_EQ(s->downloadSort(), 0);
    EXPECT_FLOAT_EQ(s->masterVolume(), 0.85f);
    EXPECT_EQ(s->tabLayout(), "Library,Playlists,Search,Downloads,Settings");
    EXPECT_DOUBLE_EQ(s->playbackSpeed(), 1.0);
    EXPECT_EQ(s->precacheCount(), 5);
    EXPECT_TRUE(s->swipeUpQueue());
    EXPECT_EQ(s->plexUrl(), "http://192.168.1.2:32400");

    // Writing the default over a foreign value is no change: the foreign value stays, nobody hears.
    int calls = 0;
    s->onChange({"cacheLimitGb", "theme"}, [&] { ++calls; });
    // Equality is judged against the value as read, which is 10 here, and not against the stored
    // text "big".
    s->setCacheLimitGb(10);
    s->setTheme(ThemeMode::Black);
    s->flush();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(fileObject().value("cacheLimitGb").toString(), "big");
    // value() hands out what is stored, the number 3, while theme() reports Black for it.
    EXPECT_EQ(s->value("theme").toInt(), 3);
    // 20 differs from the value in effect, so this time the foreign text is replaced and the
    // listener runs.
    s->setCacheLimitGb(20);
    s->flush();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fileObject().value("cacheLimitGb").toInt(), 20);
}

TEST_F(SettingsTest, UnreadableFileStartsFromDefaultsAndIsKeptAside) {
    // A trailing comma: everything the listener set is still in the copy.
    const QByteArray broken = R"({"cacheLimitGb": 4, "stemUrl": "http://stems.local",})";
    QFile f(filePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    f.close();
    auto s = open();
    // The 4 in the broken text is not picked out; the whole file counts as unreadable.
    EXPECT_EQ(s->cacheLimitGb(), 10);
    // The name ends in a part that varies, so the copy is found by pattern. Exactly one is
    // expected, with the same bytes as before.
    const QStringList asides = QDir(dir.path()).entryList({"settings.json.bad-*"}, QDir::Files);
    ASSERT_EQ(asides.size(), 1);
    QFile aside(dir.filePath(asides[0]));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), broken);
    s->setCacheLimitGb(3);
    s->flush();
    // The new file takes the old name, so the next launch reads it without trouble.
    EXPECT_EQ(open()->cacheLimitGb(), 3);
}

TEST_F(SettingsTest, WhatIsNotARegularFileNeitherBlocksNorStopsTheStart) {
    // `plant` puts something in the place of settings.json and `logged` is what the start has to
    // say about it. A pipe without a writer would block a plain open, and /dev/zero never comes to
    // an end.
    const struct {
        const char *what;
        std::function<bool(const QString &)> plant;
        const char *logged;
    } rows[] = {
        {"pipe", [](const QString &p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         "settings.json is not a regular file"},
        {"link to /dev/zero", [](const QString &p) { return QFile::link("/dev/zero", p); },
         "settings.json is not a regular file"},
        {"folder", [](const QString &p) { return QDir().mkdir(p); }, "settings.json is not a regular file"},
        {"larger than any preferences",
         [](const QString &p) {
             QFile f(p);
             // resize() sets the length without writing the bytes, so one byte over the cap costs
             // next to nothing.
             return f.open(QIODevice::WriteOnly) && f.resize(Settings::maxFileBytes + 1);
         },
         "settings.json is larger than 16 MiB; starting without it, moved aside as settings.json.bad-"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // A home for each row, since what one row plants would be in the way of the next.
        QTemporaryDir home;
        const QString path = home.filePath("settings.json");
        ASSERT_TRUE(row.plant(path));
        // Remembers where the log ends now, so the search below sees only lines from this start.
        const qint64 logAt = testutil::logSize();
        QElapsedTimer started;
        started.start();
        auto s = std::make_unique<Settings>(home.path(), &secrets);
        // Five seconds is far more than a start needs and still short enough to tell a slow
        // machine from a read that never ends.
        EXPECT_LT(started.elapsed(), 5000) << "a read that waits for a writer or reads without end";
        EXPECT_EQ(s->cacheLimitGb(), 10);
        EXPECT_TRUE(testutil::logSince(logAt).contains(row.logged)) << testutil::logSince(logAt).toStdString();
        // The store is destroyed first, so the check below also covers whatever it writes on its
        // way out.
        s.reset();
        // True is expected for the link row and false for the others: the link has to be in its
        // place still, neither moved aside nor replaced by a file.
        EXPECT_EQ(QFileInfo(path).isSymLink(), std::string(row.what) == "link to /dev/zero") << "left alone";
    }
    EXPECT_TRUE(QFileInfo("/dev/zero").isFile() == false && QFileInfo::exists("/dev/zero"));
}

TEST_F(SettingsTest, EqualValueWritesAndAnnouncesNothing) {
    auto s = open();
    int calls = 0;
    s->onChange({"stemUrl", "accent", "masterVolume"}, [&] { ++calls; });
    QSignalSpy spy(s.get(), &Settings::accentChanged);
    // No file counts as empty bytes here; what matters is that the same comes back after the
    // flush.
    const QByteArray before = fileBytes();

    s->setStemUrl(s->stemUrl());
    s->setAccent(Accent::Music); // absent key set to its default
    s->setMasterVolume(0.85f);
    s->flush();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(fileBytes(), before);
    // The key stays absent, so a setting that was only ever given its default is not pinned in the
    // file.
    EXPECT_TRUE(s->value("accent").isUndefined());

    s->setAccent(Accent::Teal);
    EXPECT_EQ(calls, 1); // a write on the GUI thread has announced when it returns
    EXPECT_EQ(spy.count(), 1);
    s->flush();
    EXPECT_EQ(fileObject().value("accent").toString(), "Teal");
    s->setAccent(Accent::Teal);
    EXPECT_EQ(calls, 1);
}

TEST_F(SettingsTest, StemFilterCouplingAndAnnounceOrder) {
    auto s = open();
    QStringList heard;
    // noStems registers first on purpose. When setStemsOnly is heard before it below, the order
    // must come from the setter and not from the order of registration.
    s->onChange({"noStems"}, [&] { heard << "noStems"; });
    s->onChange({"stemsOnly"}, [&] { heard << "stemsOnly"; });

    struct Step {
        const char *what;
        bool value;
        bool stemsOnly, noStems;
        QStringList heard;
    };
    // The steps build on each other, so their order matters. Turning one filter on turns the other
    // off, and the key that was set is heard first, then the one that had to give way. In the
    // first step noStems is off already and is not announced; the last step changes nothing and is
    // silent.
    const Step steps[] = {
        {"stemsOnly", true, true, false, {"stemsOnly"}},
        {"noStems", true, false, true, {"noStems", "stemsOnly"}},
        {"noStems", false, false, false, {"noStems"}},
        {"stemsOnly", true, true, false, {"stemsOnly"}},
        {"stemsOnly", false, false, false, {"stemsOnly"}},
        {"noStems", true, false, true, {"noStems"}},
        {"stemsOnly", true, true, false, {"stemsOnly", "noStems"}},
        {"stemsOnly", true, true, false, {}},
    };
    for (const auto &st : steps) {
        heard.clear();
        // Made a QByteArray to compare the characters; two char pointers would compare addresses.
        if (QByteArray(st.what) == "stemsOnly")
            s->setStemsOnly(st.value);
        else
            s->setNoStems(st.value);
        EXPECT_EQ(s->stemsOnly(), st.stemsOnly) << st.what << st.value;
        EXPECT_EQ(s->noStems(), st.noStems) << st.what << st.value;
        EXPECT_EQ(heard, st.heard) << st.what << st.value;
    }
}

TEST_F(SettingsTest, EveryKeyReadsBackAfterRelaunch) {
    // Each value differs from its default except noStems, which must stay false: setting it to
    // true would turn off stemsOnly from the row above.
    const Value changed[] = {
        {"serversJson", R"([{"id":"","token":"srv-secret-1"}])"},
        {"plexUrl", "http://10.0.0.5:32400"},
        {"plexUser", "ann"},
        {"plexMachineId", "m1"},
        {"musicSectionTitle", "Music"},
        {"stemUrl", "http://10.0.0.5:8765"},
        {"stemToken", "stem-secret-2"},
        {"stemServerOff", true},
        {"plexAccountToken", "acct-secret-3"},
        {"stemRoots", "/a\n/b"},
        {"theme", QVariant::fromValue(ThemeMode::White)},
        {"accent", QVariant::fromValue(Accent::Purple)},
        {"albumTheme", true},
        {"stemQuality", QVariant::fromValue(StemQuality::Saver)},
        {"cacheLimitGb", 42},
        {"downloadsWifiOnly", false},
        {"downloadSort", 1},
        {"keepStemMix", false},
        {"masterVolume", QVariant::fromValue(0.5f)},
        {"tabLayout", "Songs,Settings"},
        {"karaokeVocals", 0},
        {"karaokeSoftDb", -6},
        {"playbackSpeed", 1.25},
        {"stemsOnly", true},
        {"noStems", false},
        {"precacheCount", 12},
        {"hiddenNowPlaying", "lyrics,queue"},
        {"presets", R"([{"name":"x","mix":{}}])"},
        {"presetOrder", "b:Drums\nc:x"},
        {"hiddenPresets", "b:Bass"},
        {"lockedPreset", "c:x"},
        {"stationsJson", R"([{"id":"1","name":"r","url":"http://r"}])"},
        {"lockScreenMix", true},
        {"swipeUpQueue", false},
        {"acapella", true},
        {"crossfadeSec", 4},
        {"sweetFades", false},
        {"foldedArtLeft", true},
        {"libraryOrder", "Albums|Artists"},
        {"libraryHidden", "Genres"},
        {"verboseLogging", true},
    };
    QString id;
    {
        auto s = open();
        id = s->clientId();
        for (const auto &c : changed) {
            const int i = s->metaObject()->indexOfProperty(c.property);
            ASSERT_GE(i, 0) << c.property;
            const QMetaProperty p = s->metaObject()->property(i);
            ASSERT_TRUE(p.hasNotifySignal()) << c.property;
            // QSignalSpy wants the string that the SIGNAL() macro builds, which is the signature
            // with a "2" in front.
            QSignalSpy notified(s.get(), QByteArray("2" + p.notifySignal().methodSignature()).constData());
            ASSERT_TRUE(p.write(s.get(), c.value)) << c.property;
            EXPECT_EQ(notified.count(), QByteArray(c.property) == "noStems" ? 0 : 1) << c.property; // noStems was false
        }
        // A key without a property of its own goes through setValue and has to survive in the same
        // way. There is no flush here: the pending values reach the file as the store is destroyed
        // at the closing brace.
        s->setValue("sort.albums", "titleSort:desc");
        s->setVerboseLogging(false); // the process-wide log stays quiet for other tests
    }
    auto s = open();
    for (const auto &c : changed) {
        // It was switched off again above, so the value in the table no longer applies.
        if (QByteArray(c.property) == "verboseLogging")
            continue;
        EXPECT_EQ(text(prop(*s, c.property)), text(c.value)) << c.property;
    }
    EXPECT_EQ(s->value("sort.albums").toString(), "titleSort:desc");
    EXPECT_EQ(s->clientId(), id);

    // The credentials are in the keychain only.
    const QByteArray file = fileBytes();
    // Searches the raw bytes, so a credential would be noticed under whatever key it was stored.
    for (const char *secret : {"srv-secret-1", "stem-secret-2", "acct-secret-3"})
        EXPECT_FALSE(file.contains(secret)) << secret;
    // These are storage keys, hence "servers" and not serversJson.
    for (const char *key : {"servers", "stemToken", "plexAccountToken"}) {
        EXPECT_TRUE(secrets.contains(key)) << key;
        EXPECT_FALSE(fileObject().contains(key)) << key;
    }
}

TEST_F(SettingsTest, PlainCredentialsMoveToTheKeychain) {
    // The older layout, with credentials in the file itself. The plexToken is a number, to show
    // what happens to one that is not text.
    writeFile({{"servers", R"([{"token":"old-srv"}])"},
               {"stemToken", "old-stem"},
               {"plexToken", 7},
               {"plexUser", "ann"},
               {"clientId", "id-1"}});
    {
        auto s = open();
        EXPECT_EQ(s->serversJson(), R"([{"token":"old-srv"}])");
        EXPECT_EQ(s->stemToken(), "old-stem");
        EXPECT_TRUE(s->value("plexToken").isUndefined()); // not text: dropped
        EXPECT_TRUE(s->keychainProblem().isEmpty());
    }
    // Read once the store is gone, so the move has to be complete on disk and not just in memory.
    const QJsonObject file = fileObject();
    EXPECT_FALSE(file.contains("servers"));
    EXPECT_FALSE(file.contains("stemToken"));
    EXPECT_FALSE(file.contains("plexToken"));
    EXPECT_EQ(file.value("plexUser").toString(), "ann");
    EXPECT_EQ(secrets.read("stemToken").value, "old-stem");
    // The file no longer has the two credentials, so this start can only have them from the
    // keychain.
    auto s = open();
    EXPECT_EQ(s->serversJson(), R"([{"token":"old-srv"}])");
    EXPECT_EQ(s->stemToken(), "old-stem");
    EXPECT_EQ(s->clientId(), "id-1");
}

TEST_F(SettingsTest, KeychainValueWinsOverAPlainCopy) {
    QString error;
    // The two copies differ on purpose: the plain one must neither be used nor overwrite the
    // entry, and is still removed from the file.
    ASSERT_TRUE(secrets.write("stemToken", "in-keychain", &error));
    writeFile({{"stemToken", "plain-copy"}});
    auto s = open();
    EXPECT_EQ(s->stemToken(), "in-keychain");
    EXPECT_FALSE(fileObject().contains("stemToken"));
}

TEST_F(SettingsTest, UnreachableKeychainNeverLosesOrExposesCredentials) {
    writeFile({{"stemToken", "legacy-stem-secret"}});
    // Set before open(), so that already the move at start fails. The other test switches it
    // later.
    secrets.unavailable = true;
    // Settings reports to the log shared by the whole process, not to one in this test's folder.
    const QString log = Log::shared().path();
    {
        auto s = open();
        // The problem was raised while the store was being built, before this spy existed, so the
        // spy counts only later messages.
        QSignalSpy problem(s.get(), &Settings::keychainProblemChanged);
        // The plain copy serves this run and stays on disk until the keychain holds it.
        EXPECT_EQ(s->stemToken(), "legacy-stem-secret");
        EXPECT_FALSE(s->keychainProblem().isEmpty());
        EXPECT_EQ(fileObject().value("stemToken").toString(), "legacy-stem-secret");

        // A write the keychain refuses lives in memory only and is still announced.
        int calls = 0;
        s->onChange({"plexAccountToken"}, [&] { ++calls; });
        s->setPlexAccountToken("new-acct-secret");
        s->setServersJson(R"([{"token":"new-srv-secret"}])");
        s->flush();
        EXPECT_EQ(s->plexAccountToken(), "new-acct-secret");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(problem.count(), 0); // one message per run, raised at start
        EXPECT_FALSE(fileBytes().contains("new-acct-secret"));
        EXPECT_FALSE(fileBytes().contains("new-srv-secret"));
    }
    // The reasons have to be in the log, and the search below makes sure that none of the values
    // went there with them.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray lines = f.readAll();
    EXPECT_TRUE(lines.contains("E [settings] keychain refused plexAccountToken, kept in memory only: "));
    EXPECT_TRUE(lines.contains("E [settings] keychain unreachable at start: "));
    for (const char *secret : {"legacy-stem-secret", "new-acct-secret", "new-srv-secret"})
        EXPECT_FALSE(lines.contains(secret)) << secret;

    // Once the keychain is back, the next launch moves the plain copy; the refused values are gone
    // with the process, as the listener was told.
    secrets.unavailable = false;
    auto s = open();
    EXPECT_EQ(s->stemToken(), "legacy-stem-secret");
    // This value was only in the memory of the store that is now destroyed, so nothing is left to
    // read.
    EXPECT_EQ(s->plexAccountToken(), "");
    EXPECT_FALSE(fileObject().contains("stemToken"));
    EXPECT_TRUE(s->keychainProblem().isEmpty());
}

TEST_F(SettingsTest, KeychainFailureAfterStartRaisesOneMessage) {
    auto s = open();
    QSignalSpy problem(s.get(), &Settings::keychainProblemChanged);
    // The start went well, so the first refused write is what raises the message; the second one
    // finds it raised and adds none.
    secrets.unavailable = true;
    s->setStemToken("t1");
    s->setStemToken("t2");
    s->flush();
    // Refused by the keychain, yet the newest value still serves this run.
    EXPECT_EQ(s->stemToken(), "t2");
    EXPECT_EQ(problem.count(), 1);
    EXPECT_FALSE(s->keychainProblem().isEmpty());
    EXPECT_FALSE(fileObject().contains("stemToken"));
}

TEST_F(SettingsTest, BackgroundWritesAnnounceLaterOnTheGuiThread) {
    auto s = open();
    QThread *listenerThread = nullptr;
    int calls = 0;
    s->onChange({"downloadSort"}, [&] {
        // Only the GUI thread is meant to come here, which is why `calls` can be a plain int.
        listenerThread = QThread::currentThread();
        ++calls;
    });
    QSignalSpy spy(s.get(), &Settings::downloadSortChanged);
    std::thread worker([&] { s->setDownloadSort(1); });
    worker.join();
    // The join has ended the worker, so its write is visible here although nobody has been told
    // yet.
    EXPECT_EQ(s->downloadSort(), 1); // stored before the setter returned
    s->flush();
    EXPECT_EQ(fileObject().value("downloadSort").toInt(), 1);
    // This thread has not been back in its event loop since the worker ran; spinUntil below lets
    // the queued call through.
    EXPECT_EQ(calls, 0); // not yet: delivery is queued to the GUI thread
    ASSERT_TRUE(testutil::spinUntil([&] { return calls == 1; }));
    EXPECT_EQ(listenerThread, QThread::currentThread());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(SettingsTest, ListenerOfTwoKeysRunsOncePerChangedKey) {
    auto s = open();
    int calls = 0;
    QStringList keys;
    s->onChange({"presets", "presetOrder"}, [&] { ++calls; });
    // The `changed` signal names each changed key and is not limited to those the listener asked
    // for, so it reports three changes where the listener counts two.
    QObject::connect(s.get(), &Settings::changed, [&](const QString &k) { keys << k; });
    s->setPresets("[]");
    s->setPresetOrder("b:Drums");
    s->setHiddenPresets("b:Bass");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(keys, QStringList({"presets", "presetOrder", "hiddenPresets"}));
}

// The verbose switch belongs to the log of the whole process, so the test has to leave it off for
// those that follow.
TEST_F(SettingsTest, VerboseLoggingSwitchesTheLogLive) {
    auto s = open();
    EXPECT_FALSE(Log::shared().verbose());
    s->setVerboseLogging(true);
    EXPECT_TRUE(Log::shared().verbose());
    s->setVerboseLogging(false);
    EXPECT_FALSE(Log::shared().verbose());
}

TEST_F(SettingsTest, ConcurrentWritersLeaveMemoryAndDiskAgreeing) {
    auto s = open();
    const char *keys[] = {"cacheLimitGb", "downloadSort", "karaokeSoftDb", "karaokeVocals"};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&, t] {
            for (int i = 1; i <= 20; ++i) {
                // Each thread ends with 20 * 10 + t under its own key, so keys 1 to 3 must hold
                // 201, 202 and 203.
                s->setValue(keys[t], i * 10 + t);
                // Which thread comes last is open, so only agreement can be checked: memory, file
                // and the next launch must show the same number.
                s->setCacheLimitGb(i * 100 + t); // all four also fight over one key
            }
        });
    for (auto &w : writers)
        w.join();
    s->flush();
    const QJsonObject file = fileObject();
    for (const char *key : keys)
        EXPECT_EQ(file.value(key), s->value(key)) << key;
    // Starts at 1 because key 0 is cacheLimitGb, the one that all the threads write.
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(file.value(keys[t]).toInt(), 200 + t);
    auto again = open();
    EXPECT_EQ(again->cacheLimitGb(), s->cacheLimitGb());
    testutil::spinFor(20); // let queued announcements drain while `s` is alive
}

TEST_F(SettingsTest, ABurstOfSettersWritesTheFileOnceAfterwards) {
    auto s = open();
    const int before = s->fileWrites();
    QElapsedTimer burst;
    burst.start();
    // 3000 setter calls without a return to the event loop. The last round leaves 1.0, 1000 % 3 =
    // 1 and "1000", the values checked below.
    for (int i = 1; i <= 1000; ++i) {
        s->setMasterVolume(float(i) / 1000.0f);
        s->setDownloadSort(i % 3);
        s->setStemRoots(QString::number(i));
    }
    // A write needs a pause as long as the delay, or a burst five times that: a burst shorter than the
    // delay cannot have written. A busy machine may stretch the burst; then it may have written once per
    // delay it lasted, and no more.
    const qint64 took = burst.elapsed();
    // The division rounds down: a burst that lasted two and a half delays may have written twice,
    // one shorter than a single delay not at all.
    const int slack = int(took / Settings::saveDelayMs);
    // The setters returned with the values in memory and the file untouched.
    EXPECT_LE(s->fileWrites() - before, slack) << "the burst took " << took << " ms";
    EXPECT_FLOAT_EQ(s->masterVolume(), 1.0f);
    // Only without slack is it certain that no write came during the burst.
    if (slack == 0)
        EXPECT_FALSE(fileObject().contains("stemRoots"));

    // No flush here: the write has to come by itself once the event loop runs.
    ASSERT_TRUE(testutil::spinUntil([&] { return s->fileWrites() > before; }));
    testutil::spinFor(2 * Settings::saveDelayMs); // nothing else is pending
    // One write is enough for the whole burst; the limit leaves room for one more, and for those a
    // slow burst may have caused.
    EXPECT_LE(s->fileWrites() - before, 2 + slack);
    const QJsonObject file = fileObject();
    EXPECT_EQ(file.value("masterVolume").toDouble(), 1.0);
    EXPECT_EQ(file.value("downloadSort").toInt(), 1000 % 3);
    EXPECT_EQ(file.value("stemRoots").toString(), "1000");

    auto again = open();
    EXPECT_FLOAT_EQ(again->masterVolume(), 1.0f);
    EXPECT_EQ(again->downloadSort(), 1000 % 3);
    EXPECT_EQ(again->stemRoots(), "1000");
}

TEST_F(SettingsTest, ChangesThatNeverPauseAreStillWritten) {
    auto s = open();
    // With 100 ms a write is forced after 500 ms of steady changes, so the 1200 ms below leave
    // ample room for one.
    s->setSaveDelay(std::chrono::milliseconds(100));
    const int before = s->fileWrites();
    QElapsedTimer t;
    t.start();
    // A change every 20 ms, well inside the pause the writer waits for, for over a second.
    for (int i = 1; t.elapsed() < 1200; ++i) {
        // A new number each time, since an equal value would not count as a change.
        s->setKaraokeSoftDb(-i);
        testutil::spinFor(20);
    }
    // Checked without a flush and before any pause, so the write must have come while the changes
    // were still going on.
    EXPECT_GE(s->fileWrites() - before, 1);
}

// The half of the next test that runs in its own process: changes a value, then waits for SIGTERM.
TEST(SettingsSignalChild, RunsOnlyAsAChildProcess) {
    // The parent passes its folder in this variable. In an ordinary run it is not set and the test
    // is skipped, as it would otherwise sit in the event loop with nobody to end it.
    const QString dir = qEnvironmentVariable("QUAVORA_SETTINGS_CHILD");
    if (dir.isEmpty())
        GTEST_SKIP() << "started by SettingsTest.TerminationSignalStillSavesTheLastChange";
    static MemorySecretStore secrets;
    // Never deleted, like the program's own store: only the flush at quit can save it. (Held by a static,
    // so that the leak checker sees it reachable to the end, as the program's is.)
    static Settings *const s = new Settings(dir, &secrets);
    // Longer than the parent waits for "ready", so the delayed write cannot be what saves the
    // values.
    s->setSaveDelay(std::chrono::seconds(60));
    // Installed before "ready" is printed, as the parent sends the signal as soon as it has read
    // that word.
    QuitOnSignal::install();
    s->setMasterVolume(0.25f);
    s->setTheme(ThemeMode::White);
    std::printf("ready\n");
    // Standard output is a pipe here and therefore buffered; without the flush the word would stay
    // in this process while the parent waits.
    std::fflush(stdout);
    // Returns once the signal has been turned into an ordinary quit, with exit code 0.
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(SettingsTest, TerminationSignalStillSavesTheLastChange) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUAVORA_SETTINGS_CHILD", dir.path());
    child.setProcessEnvironment(env);
    // Starts this same test program with a filter that leaves only the child's half.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SettingsSignalChild.*"});
    ASSERT_TRUE(child.waitForStarted(testutil::kHangMs));
    QByteArray out;
    QDeadlineTimer deadline(20000);
    // Collects output in short waits, as the word can arrive in pieces or after other text from
    // the test framework. The loop also ends if the child dies or the deadline passes, and the
    // next check then shows what was printed.
    while (!out.contains("ready\n") && !deadline.hasExpired() && child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        out += child.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains("ready\n")) << out.toStdString();
    EXPECT_FALSE(fileObject().contains("masterVolume")); // still only in the child's memory
    ::kill(pid_t(child.processId()), SIGTERM);
    ASSERT_TRUE(child.waitForFinished(testutil::kHangMs));
    // A child killed by the signal itself would report CrashExit; NormalExit means that it left
    // through its event loop.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    // Opened only after the child has ended, so these values come from the file it saved on its
    // way out.
    auto s = open();
    EXPECT_FLOAT_EQ(s->masterVolume(), 0.25f);
    EXPECT_EQ(s->theme(), ThemeMode::White);
}
