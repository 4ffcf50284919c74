// The internet radio player's states over a scripted stream player and the real library player, and what
// the desktop's media controls see of it (a second connection on the session bus).
#include "Playback/WebRadio.h"
#include "BusProbe.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlayerSource.h"
#include "PlaybackFixture.h"

#include <QSignalSpy>

namespace {

// Every command as a line in `calls`; fail() stops the stream as a backend would.
class FakeStream : public StreamPlayer {
public:
    QStringList *calls;
    explicit FakeStream(QStringList *log) : calls(log) {}
    void play(const QUrl &url) override { *calls << QStringLiteral("play ") + url.toString(); }
    void pause() override { *calls << QStringLiteral("pause"); }
    void stop() override { *calls << QStringLiteral("stop"); }
    void fail(QMediaPlayer::Error error) {
        if (onStopped)
            onStopped(error);
    }
};

const WebStation kStation{QStringLiteral("0b1c-7e2f"), QStringLiteral("Harbour FM"),
                          QStringLiteral("http://127.0.0.1:9/live")};

class WebRadioStates : public PlaybackFixture, public BusProbe {
protected:
    void SetUp() override {
        PlaybackFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "needs a session bus (tests/support/with-bus gives one)";
        ASSERT_TRUE(openProbe());
        auto &p = make();
        p.playTracks(tracks(3)); // a song set to play, as an open leaves it
        messageIds = p.addMessageListener([this](const QString &text) { messages << text; });
        auto owned = std::make_unique<FakeStream>(&calls);
        stream = owned.get();
        radio = std::make_unique<WebRadio>(&p, std::move(owned), &session);
        NowPlaying::Options o;
        o.name = QStringLiteral("quavoraradio");
        o.artDir = tmp.filePath(QStringLiteral("art-mpris"));
        np = std::make_unique<NowPlaying>(std::make_unique<PlayerSource>(&p, plex.get(), radio.get(), settings.get()),
                                          settings.get(), o);
        radio->nowPlaying = np.get();
        service = np->center()->busName();
        ASSERT_EQ(service, QStringLiteral("org.mpris.MediaPlayer2.quavoraradio"));
    }
    void TearDown() override {
        np.reset();
        radio.reset();
        closeProbe();
        PlaybackFixture::TearDown();
    }

    // The radio as the listener and the media controls see it, in one comparable line.
    QString state() {
        const QVariantMap p = all();
        const QVariantMap m = p.value("Metadata").toMap();
        return QStringLiteral("%1|%2|%3|%4")
            .arg(radio->station() ? radio->station()->name : QStringLiteral("-"))
            .arg(radio->playing() ? "playing" : "not playing")
            .arg(m.value("xesam:title").toString(), p.value("PlaybackStatus").toString());
    }
    void expectStationShown(const WebStation &s, const QString &status) {
        const QVariantMap p = all();
        const QVariantMap m = p.value("Metadata").toMap();
        EXPECT_EQ(m.value("xesam:title").toString(), s.name);
        EXPECT_EQ(m.value("xesam:artist").toStringList(), QStringList{QStringLiteral("Web Radio")});
        EXPECT_FALSE(m.contains("mpris:length")); // a live stream
        EXPECT_FALSE(m.contains("xesam:album"));
        QString element = s.id;
        element.replace(u'-', u'_');
        EXPECT_EQ(m.value("mpris:trackid").value<QDBusObjectPath>().path(),
                  QStringLiteral("/org/quavora/radio/") + element);
        EXPECT_EQ(p.value("PlaybackStatus").toString(), status);
        EXPECT_EQ(p.value("Rate").toDouble(), 1.0); // never 0, paused or not
        EXPECT_FALSE(p.value("CanSeek").toBool());
        EXPECT_FALSE(p.value("CanGoNext").toBool());
        EXPECT_FALSE(p.value("CanGoPrevious").toBool());
    }

    QStringList calls;
    FakeStream *stream = nullptr;
    std::unique_ptr<WebRadio> radio;
    std::unique_ptr<NowPlaying> np;
    QStringList messages;
    QUuid messageIds;
};

} // namespace

TEST(WebRadio, StreamAddressTable) {
    const struct {
        const char *text;
        bool plays;
    } cases[] = {
        {"http://radio.example/live", true},
        {"https://radio.example:8443/a.ogg?x=1", true},
        {"HTTP://radio.example/live", true}, // the scheme in any letter case
        {"hTtPs://127.0.0.1:8000/", true},
        {"", false},
        {"   ", false},
        {"ftp://radio.example/live", false},
        {"file:///etc/passwd", false},
        {"FILE:///dev/snd/pcmC0D0c", false},
        {"/etc/passwd", false},
        {"radio.example/live", false},
        {"http://", false},
        {"http:///live", false}, // no host
        {"http:live", false},
        {"rtsp://radio.example/live", false},
        {"data:audio/mpeg;base64,AAAA", false},
        {"http://exa mple/live", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WebRadio::streamUrl(QString::fromUtf8(c.text)).has_value(), c.plays) << c.text;
    EXPECT_EQ(WebRadio::streamUrl("HTTP://radio.example/live")->host(), QStringLiteral("radio.example"));
}

TEST_F(WebRadioStates, PlayWhileASongPlaysPausesTheSong) {
    ASSERT_TRUE(pm->playWhenReady());
    QSignalSpy stationSpy(radio.get(), &WebRadio::stationChanged);
    QSignalSpy playingSpy(radio.get(), &WebRadio::playingChanged);
    radio->play(kStation);
    EXPECT_FALSE(pm->playWhenReady());
    EXPECT_EQ(radio->station(), kStation);
    EXPECT_TRUE(radio->playing());
    EXPECT_EQ(calls, QStringList{"play http://127.0.0.1:9/live"});
    EXPECT_TRUE(session.configured());
    EXPECT_EQ(stationSpy.count(), 1);
    EXPECT_EQ(playingSpy.count(), 1);
    expectStationShown(kStation, QStringLiteral("Playing"));

    // The same station again: a new item, no change to announce.
    radio->play(kStation);
    EXPECT_EQ(calls.size(), 2);
    EXPECT_EQ(stationSpy.count(), 1);
    EXPECT_EQ(playingSpy.count(), 1);
}

TEST_F(WebRadioStates, StartingASongStopsTheRadioAndClearsTheStation) {
    radio->play(kStation);
    calls.clear();
    pm->play();
    EXPECT_TRUE(pm->playWhenReady());
    EXPECT_FALSE(radio->station());
    EXPECT_FALSE(radio->playing());
    EXPECT_EQ(calls, QStringList{"stop"});
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Song 0"));
    EXPECT_TRUE(prop("CanSeek").toBool());

    // A song started while the radio is paused ends it too.
    radio->play(kStation);
    radio->toggle();
    pm->playTracks(tracks(2), std::nullopt, 1);
    EXPECT_FALSE(radio->station());
    EXPECT_EQ(metadata().value("xesam:title").toString(), QStringLiteral("Song 1"));
}

TEST_F(WebRadioStates, ToggleTwicePausesKeepingTheItemThenPlaysANewOne) {
    radio->play(kStation);
    calls.clear();
    radio->toggle();
    EXPECT_EQ(calls, QStringList{"pause"}); // the item stays
    EXPECT_EQ(radio->station(), kStation);
    EXPECT_FALSE(radio->playing());
    expectStationShown(kStation, QStringLiteral("Paused"));
    radio->toggle();
    EXPECT_EQ(calls, (QStringList{"pause", "play http://127.0.0.1:9/live"})); // from the live point
    EXPECT_TRUE(radio->playing());
    expectStationShown(kStation, QStringLiteral("Playing"));

    // Off, toggle does nothing.
    radio->stop();
    calls.clear();
    radio->toggle();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(radio->station());
}

TEST_F(WebRadioStates, AddressesThatDoNotPlayLeaveTheRadioExactlyAsItWas) {
    const WebStation other{QStringLiteral("x"), QStringLiteral("Other"), QString()};
    const QStringList refused{"", "ftp://radio.example/live", "file:///etc/passwd", "http:///nohost", "/dev/dsp"};
    const struct {
        const char *name;
        std::function<void(WebRadio &)> given;
    } from[] = {
        {"off", [](WebRadio &) {}},
        {"playing", [](WebRadio &r) { r.play(kStation); }},
        {"paused",
         [](WebRadio &r) {
             r.play(kStation);
             r.toggle();
         }},
    };
    for (const auto &f : from) {
        for (const QString &url : refused) {
            SCOPED_TRACE(std::string(f.name) + " + " + url.toStdString());
            radio->stop();
            pm->pause();
            f.given(*radio);
            const QString before = state();
            const bool wanted = pm->playWhenReady();
            calls.clear();
            const qint64 log = testutil::logSize();
            WebStation s = other;
            s.url = url;
            radio->play(s);
            EXPECT_EQ(state(), before);
            EXPECT_EQ(pm->playWhenReady(), wanted);
            EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
            const QString lines = testutil::logSince(log);
            EXPECT_EQ(lines.count(QStringLiteral("[radio]")), 1) << lines.toStdString();
            EXPECT_TRUE(url.isEmpty() || !lines.contains(url)) << lines.toStdString();
        }
    }
    EXPECT_TRUE(messages.isEmpty()); // the screen shows no error
}

TEST_F(WebRadioStates, StopWhilePausedClearsTheStationAndHandsTheControlsBack) {
    radio->play(kStation);
    radio->toggle();
    calls.clear();
    radio->stop();
    EXPECT_EQ(calls, QStringList{"stop"});
    EXPECT_FALSE(radio->station());
    EXPECT_FALSE(radio->playing());
    const QVariantMap p = all();
    EXPECT_EQ(p.value("Metadata").toMap().value("xesam:title").toString(), QStringLiteral("Song 0"));
    EXPECT_EQ(p.value("Metadata").toMap().value("mpris:trackid").value<QDBusObjectPath>().path(),
              NowPlayingInfo::trackPath(pm->current()->uid));
    EXPECT_EQ(p.value("PlaybackStatus").toString(), QStringLiteral("Paused")); // the song the radio paused
    EXPECT_FALSE(pm->playWhenReady());
}

TEST_F(WebRadioStates, AStreamThatStopsByItselfIsReportedOnce) {
    const struct {
        QMediaPlayer::Error error;
        const char *text;
    } cases[] = {
        {QMediaPlayer::NoError, "Couldn't play Harbour FM: the stream ended"},
        {QMediaPlayer::ResourceError, "Couldn't play Harbour FM: the stream could not be opened"},
        {QMediaPlayer::FormatError, "Couldn't play Harbour FM: the stream's format is not supported"},
        {QMediaPlayer::NetworkError, "Couldn't play Harbour FM: the connection failed"},
        {QMediaPlayer::AccessDeniedError, "Couldn't play Harbour FM: access was refused"},
    };
    WebRadio *r = radio.get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        WebStation s = kStation;
        s.url = QStringLiteral("http://listener:hunter2@127.0.0.1:9/live"); // never in the message
        r->play(s);
        calls.clear();
        stream->fail(c.error);
        EXPECT_EQ(messages, QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(r->station(), s); // kept, as paused
        EXPECT_FALSE(r->playing());
        EXPECT_EQ(calls, QStringList{"stop"});
        expectStationShown(s, QStringLiteral("Paused"));
        stream->fail(c.error); // a backend may say it more than once
        EXPECT_EQ(messages.size(), 1);
    }
    // Once paused or off, a late word from the stream says nothing.
    r->play(kStation);
    r->toggle();
    messages.clear();
    stream->fail(QMediaPlayer::NetworkError);
    r->stop();
    stream->fail(QMediaPlayer::NetworkError);
    EXPECT_TRUE(messages.isEmpty());
    // The station can be tried again.
    r->play(kStation);
    EXPECT_TRUE(r->playing());
}

TEST_F(WebRadioStates, DesktopCommandsDriveTheRadioWhileAStationIsSet) {
    radio->play(kStation);
    const int index = pm->index();
    const QString url = QStringLiteral("play ") + kStation.url;
    const struct {
        const char *command;
        QStringList calls;
        bool playing;
    } steps[] = {
        {"Pause", {"pause"}, false},     {"Play", {url}, true}, // the station again
        {"PlayPause", {"pause"}, false}, {"PlayPause", {url}, true}, {"Next", {}, true}, {"Previous", {}, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.command);
        calls.clear();
        player(QString::fromLatin1(s.command));
        EXPECT_EQ(calls, s.calls);
        EXPECT_EQ(radio->playing(), s.playing);
        expectStationShown(kStation, s.playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
        EXPECT_EQ(pm->index(), index);
        EXPECT_FALSE(pm->playWhenReady());
    }

    // The player's own changes leave the station's information alone.
    pm->setRepeat(RepeatMode::All);
    pm->toggleShuffle();
    expectStationShown(kStation, QStringLiteral("Playing"));

    calls.clear();
    player("Stop");
    EXPECT_EQ(calls, QStringList{"stop"});
    EXPECT_FALSE(radio->station());
    EXPECT_EQ(metadata().value("xesam:title").toString(), pm->current()->track.title);
    EXPECT_EQ(prop("LoopStatus").toString(), QStringLiteral("Playlist"));
    // With the radio off the commands reach the player again.
    player("Play");
    EXPECT_TRUE(pm->playWhenReady());
    EXPECT_EQ(calls, QStringList{"stop"});
}
