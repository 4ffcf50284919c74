/*
 * Checks how the server and station lists are stored as JSON text in Settings, with a temporary
 * folder and an in-memory keychain behind it. A test changes a list through ServerList or
 * StationList and then looks at the records, the raw text, the log or the number of change
 * announcements. Server changes work on the list as stored at that moment, and text that stays
 * identical is not announced. Text that cannot be read counts as an empty list, and a copy is put
 * aside before a save replaces it.
 */
#include "Plex/ServerList.h"
#include "Core/Log.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "Plex/StationList.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Fills the fields that readiness and the library key depend on. The rest keep their defaults, so
// records made from the same arguments are equal.
MediaServer server(const QString &id, const QString &url, const QString &token, const QStringList &sections) {
    MediaServer s;
    s.id = id;
    s.url = url;
    s.token = token;
    s.sections = sections;
    return s;
}

// The keychain is declared before settings, which holds a pointer to it and so must be destroyed
// first. The unique_ptr lets relaunch() swap the store within a test.
struct ServerListTest : ::testing::Test {
    QTemporaryDir dir;
    MemorySecretStore keychain;
    std::unique_ptr<Settings> settings = std::make_unique<Settings>(dir.path(), &keychain);
    int announced = 0;

    void SetUp() override {
        // Counts announcements for the servers key alone, so a write that changes nothing can be
        // told from a real one.
        settings->onChange({QStringLiteral("servers")}, [this] { ++announced; });
    }

    QList<MediaServer> stored() const { return ServerList::servers(*settings); }
    QStringList storedIds() const {
        QStringList ids;
        for (const MediaServer &s : stored())
            ids << s.id;
        return ids;
    }
    // A new store over the same files and keychain, as at the next launch.
    void relaunch() {
        // The old store goes first, so that two never work on the same files. The new one has no
        // listener, so announced stops counting after this call.
        settings.reset();
        settings = std::make_unique<Settings>(dir.path(), &keychain);
    }
};

} // namespace

TEST_F(ServerListTest, IdsStartEmptyThenAreDrawn) {
    EXPECT_EQ(ServerList::nextServerId(*settings), "");
    ServerList::save(*settings, server("", "http://a:32400", "t", {"1"}));
    // An s and six lowercase hex digits, seven characters in all.
    const QRegularExpression shape(QStringLiteral("^s[0-9a-f]{6}$"));
    QSet<QString> drawn;
    for (int i = 0; i < 20; ++i) {
        // Drawing reserves nothing: the id is taken only once a record is saved under it.
        const QString id = ServerList::nextServerId(*settings);
        EXPECT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
        drawn.insert(id);
    }
    // Random draws may repeat, so asking for 20 different ids could fail by chance.
    EXPECT_GT(drawn.size(), 1); // drawn anew on each call
    ServerList::removeServer(*settings, "");
    // With the list empty again, the next server gets the empty id, as the very first one did.
    EXPECT_EQ(ServerList::nextServerId(*settings), "");
}

TEST_F(ServerListTest, SaveReplacesInPlaceOrAppendsAndRemoveKeepsOrder) {
    ServerList::save(*settings, server("", "http://a", "t", {"1"}));
    ServerList::save(*settings, server("s00001", "http://b", "t", {"2"}));
    ServerList::save(*settings, server("s00002", "http://c", "t", {"3"}));
    EXPECT_EQ(storedIds(), QStringList({"", "s00001", "s00002"}));

    // A known id replaces the record in its place. Appending would move it behind s00002 and
    // change the order of the list.
    ServerList::save(*settings, server("s00001", "http://b2", "t", {"2"}));
    EXPECT_EQ(storedIds(), QStringList({"", "s00001", "s00002"}));
    EXPECT_EQ(stored()[1].url, "http://b2");

    ServerList::save(*settings, server("s00003", "http://d", "t", {"4"}));
    EXPECT_EQ(storedIds(), QStringList({"", "s00001", "s00002", "s00003"}));

    ServerList::removeServer(*settings, "s00001");
    EXPECT_EQ(storedIds(), QStringList({"", "s00002", "s00003"}));
    // Removing an id that is not in the list is no error and leaves the list as it is.
    ServerList::removeServer(*settings, "nope");
    EXPECT_EQ(storedIds(), QStringList({"", "s00002", "s00003"}));

    // The list survives a relaunch, in order, from the keychain.
    relaunch();
    EXPECT_EQ(storedIds(), QStringList({"", "s00002", "s00003"}));
    // The list holds tokens, which is why it is expected under the keychain and not only in the
    // settings files.
    EXPECT_TRUE(keychain.contains("servers"));
}

TEST_F(ServerListTest, ADrawnIdThatIsInUseIsDrawnAgain) {
    ServerList::setServers(*settings, {server("", "http://a", "t", {"1"}), server("s00000a", "http://b", "t", {"1"}),
                                       server("s00000b", "http://c", "t", {"1"})});
    // The first three draws hit ids in use, and one of them comes up twice. The fourth, s00000c,
    // is free. The fifth is there to show that drawing stops at the first free id.
    QStringList draws{"s00000a", "s00000b", "s00000a", "s00000c", "s00000d"};
    int calls = 0;
    const QString id = ServerList::nextServerId(*settings, [&] { return draws[calls++]; });
    EXPECT_EQ(id, "s00000c");
    EXPECT_EQ(calls, 4);
    // Saving under the answer adds a server instead of replacing one.
    ServerList::save(*settings, server(id, "http://d", "t", {"1"}));
    EXPECT_EQ(storedIds(), QStringList({"", "s00000a", "s00000b", "s00000c"}));
}

// A server is ready when it has both a token and at least one section. The key strings together
// id@url/sections for the ready servers in stored order, with commas between sections and
// semicolons between servers. An empty id leaves nothing before the @, and servers that are not
// ready are left out.
TEST_F(ServerListTest, ReadinessAndLibraryKey) {
    struct Case {
        const char *what;
        QList<MediaServer> servers;
        bool ready;
        QString key;
    };
    const Case cases[] = {
        {"none", {}, false, ""},
        {"token without sections", {server("", "http://a", "t", {})}, false, ""},
        {"sections without token", {server("", "http://a", "", {"1"})}, false, ""},
        {"one untagged", {server("", "http://a:32400", "t", {"1", "5"})}, true, "@http://a:32400/1,5"},
        {"two ready in order",
         {server("s1", "http://b", "t", {"2"}), server("", "http://a", "t", {"1"})},
         true,
         "s1@http://b/2;@http://a/1"},
        {"ready among unready",
         {server("", "http://a", "", {"1"}), server("s1", "http://b", "t", {"2"})},
         true,
         "s1@http://b/2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ServerList::setServers(*settings, c.servers);
        EXPECT_EQ(ServerList::libraryReady(*settings), c.ready);
        EXPECT_EQ(ServerList::libraryKey(*settings), c.key);
    }
}

TEST_F(ServerListTest, IdenticalTextAnnouncesNothing) {
    const MediaServer a = server("", "http://a", "t", {"1"});
    // This first save is the one change counted. The three calls after it write the same record,
    // the same list, and the removal of an unknown id.
    ServerList::save(*settings, a);
    EXPECT_EQ(announced, 1);
    ServerList::save(*settings, a);
    ServerList::setServers(*settings, {a});
    ServerList::removeServer(*settings, "s404040");
    EXPECT_EQ(announced, 1);
    // One more section is enough to change the text, so this save is announced.
    ServerList::save(*settings, server("", "http://a", "t", {"1", "2"}));
    EXPECT_EQ(announced, 2);
}

TEST_F(ServerListTest, UnreadableTextReadsEmptyAndIsKeptAsideBeforeReplacing) {
    // This is valid JSON, but the record lacks fields such as user and sections. It is treated
    // like broken text and not read in part.
    const QString broken =
        QStringLiteral(R"([{"id":"","kind":"plex","name":"Den","url":"http://a","token":"secret"}])");
    settings->setServersJson(broken);
    EXPECT_TRUE(stored().isEmpty());
    EXPECT_FALSE(ServerList::libraryReady(*settings));
    EXPECT_EQ(ServerList::libraryKey(*settings), "");
    EXPECT_EQ(ServerList::nextServerId(*settings), "");
    EXPECT_FALSE(keychain.contains(ServerList::asideKey)); // reading alone keeps nothing aside

    // Clearing the log leaves only lines written from here on, so the checks below cannot match an
    // earlier error.
    Log::shared().clear();
    const MediaServer a = server("", "http://b", "t", {"1"});
    ServerList::save(*settings, a);
    EXPECT_EQ(stored(), QList<MediaServer>{a});
    // The copy is complete, token included, so it is kept in the keychain like the list itself.
    EXPECT_EQ(keychain.read(ServerList::asideKey).value, broken);
    // One error line names where the text went; the text itself (with its token) is not logged.
    QFile log(Log::shared().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(lines.contains(ServerList::asideKey)) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral(" E "))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("secret")));

    // removeServer over unreadable text leaves an empty array, after keeping the text aside.
    settings->setServersJson(QStringLiteral("not json"));
    ServerList::removeServer(*settings, "x");
    // The id cannot be found in unreadable text, yet the text is still replaced. Over a readable
    // list the same call would write nothing.
    EXPECT_EQ(settings->serversJson(), "[]");
    // There is one place for such copies, so the newer text takes over from the older one.
    EXPECT_EQ(keychain.read(ServerList::asideKey).value, "not json");

    // Readable or empty text is replaced without keeping anything aside.
    ServerList::save(*settings, a);
    ServerList::save(*settings, server("s1", "http://c", "t", {"1"}));
    // An empty text means no list, not a damaged one, so the save after it must not touch the
    // copy.
    settings->setServersJson(QString());
    ServerList::save(*settings, a);
    EXPECT_EQ(keychain.read(ServerList::asideKey).value, "not json");
}

// Migration builds one server from the old single-server settings. It needs a token that is not
// empty, a servers key that was never written, and a keychain that can be read.
TEST_F(ServerListTest, LegacyMigration) {
    struct Case {
        const char *what;
        // nullopt leaves the key unwritten, which differs from storing an empty text: only a key
        // that was never written lets the migration run.
        std::optional<QString> servers; // stored "servers" before the launch
        std::optional<QString> plexToken;
        bool keychainBroken;
        bool migrates;
    };
    const Case cases[] = {
        {"legacy token, never had servers", std::nullopt, QStringLiteral("tok"), false, true},
        {"servers stored as empty text", QString(), QStringLiteral("tok"), false, false},
        {"servers stored", QStringLiteral("[]"), QStringLiteral("tok"), false, false},
        {"empty legacy token", std::nullopt, QString(), false, false},
        {"no legacy token", std::nullopt, std::nullopt, false, false},
        {"keychain unreadable", std::nullopt, QStringLiteral("tok"), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        MemorySecretStore store;
        {
            // The braces end this first store before the next one opens the same folder, as
            // between two launches.
            Settings before(home.path(), &store);
            // The empty piece between the commas is dropped, so the sections become 1 and 5.
            before.setValue("musicSection", QStringLiteral("1,,5"));
            before.setPlexUser("ann");
            before.setPlexMachineId("m1");
            before.setMusicSectionTitle("Music + Live");
        }
        if (c.servers)
            store.write("servers", *c.servers, nullptr);
        if (c.plexToken)
            store.write("plexToken", *c.plexToken, nullptr);
        // Set only after the writes, so the token is there but cannot be read. A failed read must
        // not pass for a missing list, or migration could write over real servers.
        store.unavailable = c.keychainBroken;
        Settings s(home.path(), &store);
        ServerList::migrateLegacy(s);
        // The checks below have to see what is really stored, so the keychain must be readable
        // again.
        store.unavailable = false;

        const QList<MediaServer> list = ServerList::servers(s);
        if (!c.migrates) {
            // Without migration the key stays exactly as it was: undefined if it was never
            // written, otherwise the same text.
            EXPECT_EQ(s.value("servers").isUndefined(), !c.servers.has_value());
            if (c.servers) {
                EXPECT_EQ(s.serversJson(), *c.servers);
            }
            continue;
        }
        ASSERT_EQ(list.size(), 1);
        MediaServer want;
        want.kind = MediaServer::Kind::plex;
        want.name = "Plex";
        // This test sets no address, so the record is expected to take whatever plexUrl() returns
        // by itself.
        want.url = s.plexUrl();
        want.token = "tok";
        want.user = "ann";
        want.machineId = "m1";
        want.sections = {"1", "5"};
        want.sectionTitles = "Music + Live";
        EXPECT_EQ(list.front(), want);
        // Once "servers" exists the migration never runs again; the legacy keys stay.
        ServerList::removeServer(s, "");
        ServerList::migrateLegacy(s);
        EXPECT_TRUE(ServerList::servers(s).isEmpty());
        EXPECT_EQ(s.value("plexToken").toString(), "tok");
    }
}

TEST_F(ServerListTest, Stations) {
    int stationChanges = 0;
    settings->onChange({QStringLiteral("webStations")}, [&] { ++stationChanges; });
    EXPECT_TRUE(StationList::stations(*settings).isEmpty());
    const QList<WebStation> list{{"b-id", "Beta", "http://radio.invalid/b"},
                                 {"a-id", "Alpha", "http://radio.invalid/a"}};
    StationList::setStations(*settings, list);
    EXPECT_EQ(StationList::stations(*settings), list); // the listener's order, unsorted
    StationList::setStations(*settings, list);
    // The second call stores an equal list, so only the first is announced.
    EXPECT_EQ(stationChanges, 1);

    // One element without "url" empties the whole list.
    settings->setStationsJson(R"([{"id":"a","name":"A","url":"u"},{"id":"b","name":"B"}])");
    EXPECT_TRUE(StationList::stations(*settings).isEmpty());
    // A url of the wrong type counts like a missing one.
    settings->setStationsJson(R"([{"id":"a","name":"A","url":5}])");
    EXPECT_TRUE(StationList::stations(*settings).isEmpty());
    // Unknown fields are ignored, so text with additional fields can still be read.
    settings->setStationsJson(R"([{"id":"a","name":"A","url":"u","extra":1}])");
    EXPECT_EQ(StationList::stations(*settings), (QList<WebStation>{{"a", "A", "u"}}));
    // QJsonObject returns its keys sorted, so this checks which fields are written and not their
    // order in the code.
    EXPECT_EQ((WebStation{"a", "A", "u"}.toJson().keys()), QStringList({"id", "name", "url"}));
}

TEST_F(ServerListTest, UnreadableStationsAreKeptBeforeASaveReplacesThem) {
    // Counts only error lines written after the given log position, so output from earlier tests
    // does not matter.
    const auto errorLines = [](qint64 from) { return testutil::logSince(from).count(QStringLiteral(" E [radio] ")); };
    const QString bad = R"([{"id":"a","name":"Alpha","url":"http://radio.invalid/a"},{"id":"b","name":"B"}])";
    settings->setStationsJson(bad);
    const qint64 before = testutil::logSize();
    EXPECT_TRUE(StationList::stations(*settings).isEmpty());
    // Unlike with the server list, reading alone is enough to make the copy.
    EXPECT_EQ(settings->value(StationList::badKey).toString(), bad);
    EXPECT_TRUE(StationList::stations(*settings).isEmpty()); // the same text is copied once
    EXPECT_EQ(errorLines(before), 1);

    // A save over a text nobody read yet keeps it first.
    const QString worse = R"([{"id":"c"}])";
    settings->setStationsJson(worse);
    const QList<WebStation> fresh{{"n", "New", "http://radio.invalid/n"}};
    // Nothing has read the stored text yet, so the save itself has to look at it before writing
    // over it.
    StationList::setStations(*settings, fresh);
    EXPECT_EQ(StationList::stations(*settings), fresh);
    // The newer text replaces the earlier copy: only the last unreadable one is kept.
    EXPECT_EQ(settings->value(StationList::badKey).toString(), worse);
    EXPECT_EQ(errorLines(before), 2);

    // Readable and empty texts leave the copy alone.
    settings->setStationsJson(QString());
    EXPECT_TRUE(StationList::stations(*settings).isEmpty());
    // Saving an empty list over readable text neither makes a copy nor logs an error.
    StationList::setStations(*settings, {});
    EXPECT_EQ(settings->value(StationList::badKey).toString(), worse);
    EXPECT_EQ(errorLines(before), 2);
}

TEST_F(ServerListTest, UpdateByIdChangesOnlyWhatIsStoredNow) {
    ServerList::setServers(*settings, {server("", "http://a", "t", {"1"}), server("s1", "http://b", "u", {"2"})});
    const int before = announced;
    // Another writer renamed s1 after this change read it: the rename survives.
    ServerList::save(*settings, [] {
        auto s = server("s1", "http://b", "u", {"2"});
        s.name = "Den";
        return s;
    }());
    // The function is given the record as stored now, with the name Den, and changes only the
    // address. Saving an older copy would lose the name.
    EXPECT_TRUE(ServerList::update(*settings, "s1", [](MediaServer &s) {
        s.url = "http://c";
        return true;
    }));
    EXPECT_EQ(stored()[1].name, "Den");
    EXPECT_EQ(stored()[1].url, "http://c");
    // One announcement for the save and one for the update.
    EXPECT_EQ(announced, before + 2);

    // A change that declines, one that changes nothing, and a server that is gone write nothing.
    EXPECT_FALSE(ServerList::update(*settings, "s1", [](MediaServer &s) {
        s.url = "x";
        return false;
    }));
    // Returning true only permits a write. The result says whether the stored text really changed.
    EXPECT_FALSE(ServerList::update(*settings, "s1", [](MediaServer &) { return true; }));
    ServerList::removeServer(*settings, "s1");
    const int afterRemove = announced;
    bool called = false;
    // The assignment sets the flag and also returns true, so it would show if the function were
    // run for a server that is gone.
    EXPECT_FALSE(ServerList::update(*settings, "s1", [&](MediaServer &) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(storedIds(), QStringList({""}));
    EXPECT_EQ(announced, afterRemove);

    // Whole-list changes see the list as stored and may append.
    EXPECT_TRUE(ServerList::modify(*settings, [](QList<MediaServer> &list) {
        // The id is chosen against the list being changed, so records appended earlier in the same
        // change would count as in use too.
        list.append(server(ServerList::nextServerId(list, [] { return QStringLiteral("s9"); }), "http://d", "v", {}));
        return true;
    }));
    EXPECT_EQ(storedIds(), QStringList({"", "s9"}));
}

// update() has to read, change and write as one step. If two threads could read the same list, the
// later write would drop the other's section.
TEST_F(ServerListTest, UpdatesFromManyThreadsAreNeverLost) {
    ServerList::setServers(*settings, {server("", "http://a", "t", {})});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                ServerList::update(*settings, "", [&](MediaServer &s) {
                    // Every thread and round adds its own text, such as 2.7, so no update is
                    // skipped for leaving the record unchanged.
                    s.sections << QStringLiteral("%1.%2").arg(t).arg(i);
                    return true;
                });
        });
    for (auto &th : threads)
        th.join();
    // 4 threads with 25 updates each make 100 sections. A lost update would leave fewer.
    EXPECT_EQ(stored()[0].sections.size(), 100);
    // Lets events that the worker threads posted to this thread run while the fixture, whose
    // counter the listener uses, still exists.
    QCoreApplication::processEvents();
}
