// Play requests over the private session bus of the test run: the service's methods as a voice assistant
// calls them, and `quavora play ...`, answered by the car library over a fake server and a real player.
#include "App/IntentService.h"
#include "App/PlayCommand.h"
#include "System/CarRig.h"
#include "System/PlayMediaHandler.h"
#include "support/RunServing.h"

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testutil::spinUntil;

namespace {

// Starts the built program as a separate process, which has to reach the service living in this
// test's process over the bus.
Finished play(const QStringList &words) {
    return runServing(QStringLiteral(QUAVORA_PROGRAM), QStringList{"play"} + words);
}

// The dictionary is written in GVariant text, where <...> wraps a variant. An empty one needs its
// type spelled out, as in @a{sv} {}, because nothing in it tells the type.
Finished gdbus(const QString &method, const QString &dict) {
    return runServing("gdbus", {"call", "--session", "--dest", "org.quavora.Quavora", "--object-path",
                                "/org/quavora/Quavora", "--method", "org.quavora.PlayMedia1." + method, dict});
}

// Each test gets its own library, player, handler and bus service. A request comes in through the
// service, goes to the handler, which searches the rig's library, and ends in the rig's player,
// where the tests read the queue and the messages.
class PlayMediaBus : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also skips the test body, but TearDown still runs, with the pointers still
        // null.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        rig = std::make_unique<CarRig>(QList<FakePlex::Section>{FakePlex::music("1", 3, 2, 3)});
        songs = rig->run(rig->plex->tracksPage(0, 100, QStringLiteral("titleSort"))).tracks;
        PlaybackManager *pm = rig->player.get();
        // The handler reaches the player only through these two functions: one replaces the queue,
        // the other reports a text. They hold a plain pointer, so the rig's player must outlive
        // the handler.
        handler = std::make_unique<PlayMediaHandler>(
            rig->library.get(), PlayMediaHandler::Player{[pm](const QList<Track> &tracks, int start, bool shuffle) {
                                                             pm->playTracks(tracks, std::nullopt, start, shuffle);
                                                         },
                                                         [pm](const QString &text) { pm->report(text); }});
        // Gathers everything the player reports, its own loading messages as well as the handler's
        // texts.
        rig->player->addMessageListener([this](const QString &text) { messages << text; });
        service = std::make_unique<IntentService>();
        // The tests call the service by its bus name; if another process owned that name, the
        // requests would be answered there and not by this rig.
        ASSERT_EQ(service->claim(), IntentService::Claim::owned);
        service->setPlayMedia(handler.get());
    }
    void TearDown() override {
        // Users go before what they use: the service points to the handler, and the handler to the
        // rig's library and player.
        service.reset();
        handler.reset();
        rig.reset();
    }

    QStringList queueKeys() const {
        QStringList out;
        for (const QueueItem &item : rig->player->queue())
            out << item.track.ratingKey;
        return out;
    }

    std::unique_ptr<CarRig> rig;
    std::unique_ptr<PlayMediaHandler> handler;
    std::unique_ptr<IntentService> service;
    QList<Track> songs;
    QStringList messages;
};

} // namespace

TEST_F(PlayMediaBus, ResolveNamesTheSearch) {
    struct Case {
        const char *dict, *expected;
    };
    // The media name comes before the artist, and the album before the item title, which Resolve
    // leaves out even when it stands alone. A media name that is present but empty still counts,
    // so the artist beside it is not used and the answer is the downloads.
    const Case cases[] = {
        {"{'artistName': <'Lanterns'>}", "('search:Lanterns', 'Lanterns')"},
        {"{'mediaName': <'Song'>, 'artistName': <'Lanterns'>}", "('search:Song', 'Song')"},
        {"{'albumName': <'Blue'>, 'itemTitle': <'Other'>}", "('search:Blue', 'Blue')"},
        {"{'itemTitle': <'Other'>}", "('search:', 'Downloads')"},
        {"{'mediaName': <''>, 'artistName': <'Lanterns'>}", "('search:', 'Downloads')"},
        {"@a{sv} {}", "('search:', 'Downloads')"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dict);
        const Finished f = gdbus("Resolve", c.dict);
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, 0) << f.err.toStdString();
        EXPECT_EQ(f.out.trimmed(), QByteArray(c.expected));
    }
}

TEST_F(PlayMediaBus, PlayCommandPlaysWhatTheNamesFind) {
    // Artist only: that artist's songs.
    const Track &first = songs[0];
    const QString artistName = first.artist;
    Finished f = play({"--artist", artistName});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, 0) << f.err.toStdString();
    const QStringList played = queueKeys();
    // The loop below would pass on an empty queue without checking a song.
    ASSERT_FALSE(played.isEmpty());
    for (const QueueItem &item : rig->player->queue())
        EXPECT_EQ(item.track.artistKey, first.artistKey);
    // The player's own loading messages (the fake serves no audio) may follow; none of the handler's.
    EXPECT_TRUE(messages.filter("Nothing").isEmpty()) << messages.join('|').toStdString();

    // A name and an artist: the name counts (here another artist's album).
    const auto it =
        std::find_if(songs.begin(), songs.end(), [&](const Track &t) { return t.artistKey != first.artistKey; });
    ASSERT_NE(it, songs.end());
    const Track &other = *it;
    f = play({"--name", other.album, "--artist", artistName});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, 0) << f.err.toStdString();
    for (const QueueItem &item : rig->player->queue())
        EXPECT_EQ(item.track.albumKey, other.albumKey);

    // Nothing found: said so, the queue kept, exit 1.
    const QStringList before = queueKeys();
    // Drops what the earlier requests left, so that the message found below belongs to this one.
    messages.clear();
    f = play({"--name", "zzqx"});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, PlayCommand::notPlayed);
    EXPECT_EQ(queueKeys(), before);
    EXPECT_EQ(messages.filter("zzqx"), QStringList{QStringLiteral("Nothing found for \u201Czzqx\u201D")});
}

TEST_F(PlayMediaBus, TheRequestsOwnShuffleFlagShufflesWhatWouldPlayInOrder) {
    // An album by its name plays in order, unless the request asks for shuffle.
    const Track &first = songs[0];
    // The last pass repeats the plain request on the same player, to show that the shuffle of the
    // pass before does not carry over.
    for (const bool shuffled : {false, true, false}) {
        SCOPED_TRACE(shuffled);
        QStringList words{"--album", first.album};
        if (shuffled)
            words << "--shuffle";
        const Finished f = play(words);
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, PlayCommand::played) << f.err.toStdString();
        ASSERT_FALSE(rig->player->queue().isEmpty());
        for (const QueueItem &item : rig->player->queue())
            EXPECT_EQ(item.track.albumKey, first.albumKey);
        EXPECT_EQ(rig->player->shuffle(), shuffled);
    }
}

TEST_F(PlayMediaBus, ABareRequestPlaysAllDownloadsShuffled) {
    // With no words and no downloads the command fails and says why. The player has loaded nothing
    // yet, so the message list can be compared whole.
    Finished f = play({});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, PlayCommand::notPlayed);
    EXPECT_EQ(messages, QStringList{"Nothing downloaded yet"});

    rig->download(songs.mid(0, 4));
    f = play({});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, PlayCommand::played) << f.err.toStdString();
    QStringList got = queueKeys(), expected;
    for (const Track &t : songs.mid(0, 4))
        expected << t.ratingKey;
    // Shuffling may put the songs in any order, so both lists are sorted and only their contents
    // are compared.
    got.sort();
    expected.sort();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(rig->player->shuffle());

    // Handle over the bus answers the codes themselves.
    const Finished handled = gdbus("Handle", "{'playShuffled': <false>}");
    ASSERT_TRUE(handled.ended);
    EXPECT_EQ(handled.out.trimmed(), "(4,)");
}

TEST_F(PlayMediaBus, WithoutAMediaServerItAsksForSignIn) {
    // Emptying the server list in the settings the rig uses is enough; the service and handler
    // stay as they were set up.
    ServerList::setServers(*rig->settings, {});
    const Finished f = play({"--artist", "Anyone"});
    ASSERT_TRUE(f.ended);
    EXPECT_EQ(f.code, PlayCommand::notPlayed);
    // Checked before the next request, which could add a message of its own.
    EXPECT_EQ(messages, QStringList{"Sign in to Plex on your phone"});
    const Finished handled = gdbus("Handle", "{'mediaName': <'x'>}");
    EXPECT_EQ(handled.out.trimmed(), "(6,)");
}

TEST(PlayCommandWords, OnlyTheKeysGiven) {
    using PlayCommand::parse;
    // No words give an empty map, which is a valid request, while nullopt means the words could
    // not be read.
    EXPECT_EQ(parse({}), QVariantMap{});
    EXPECT_EQ(parse({"--artist", "A"}), (QVariantMap{{"artistName", "A"}}));
    // An empty value keeps its key, which matters because Resolve treats an empty media name
    // differently from a missing one.
    EXPECT_EQ(parse({"--name", "", "--album", "B", "--shuffle"}),
              (QVariantMap{{"mediaName", ""}, {"albumName", "B"}, {"playShuffled", true}}));
    // Refused are a key without its value, a key given twice, an unknown key and a bare word.
    EXPECT_EQ(parse({"--artist"}), std::nullopt);
    EXPECT_EQ(parse({"--artist", "A", "--artist", "B"}), std::nullopt);
    EXPECT_EQ(parse({"--title", "A"}), std::nullopt);
    EXPECT_EQ(parse({"A"}), std::nullopt);
}

TEST_F(PlayMediaBus, CarConnectAndDisconnectReachTheProgram) {
    QList<bool> asked;
    // The signal is raised in this process when the bus call arrives, and the list keeps the order
    // of the calls: true for Connect, then false for Disconnect.
    QObject::connect(service.get(), &IntentService::carRequested, [&](bool on) { asked << on; });
    for (const char *method : {"Connect", "Disconnect"}) {
        const Finished f =
            runServing("gdbus", {"call", "--session", "--dest", "org.quavora.Quavora", "--object-path",
                                 "/org/quavora/Quavora", "--method", QStringLiteral("org.quavora.Car1.") + method});
        ASSERT_TRUE(f.ended);
        EXPECT_EQ(f.code, 0) << f.err.toStdString();
    }
    EXPECT_EQ(asked, (QList<bool>{true, false}));
}

TEST(PlayMediaTerm, ARequestsNameIsCutToItsMost) {
    const qsizetype most = PlayMediaHandler::maxTermLength;
    struct Case {
        const char *key;
        QString name;
        QString term;
    };
    // A name over the limit keeps most - 1 characters and gains an ellipsis, so the result is
    // exactly most long: most + 1 letters lose two and gain one. A name of exactly most characters
    // stays whole.
    const Case cases[] = {
        {"mediaName", QString(1 << 20, QLatin1Char('m')), QString(most - 1, QLatin1Char('m')) + QChar(0x2026)},
        {"artistName", QString(most + 1, QLatin1Char('a')), QString(most - 1, QLatin1Char('a')) + QChar(0x2026)},
        {"itemTitle", QString(1 << 20, QLatin1Char('t')), QString(most - 1, QLatin1Char('t')) + QChar(0x2026)},
        {"albumName", QString(most, QLatin1Char('b')), QString(most, QLatin1Char('b'))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        const QVariantMap request{{QString::fromLatin1(c.key), c.name}};
        EXPECT_EQ(PlayMediaHandler::term(request, true), c.term);
        // With true as its second argument term() also accepts an item title; resolve() does not
        // use that key, so it has no cut title to compare.
        if (QLatin1String(c.key) != QLatin1String("itemTitle")) {
            EXPECT_EQ(PlayMediaHandler::resolve(request).second, c.term);
        }
    }
}
