// The internet radio on the real media backend: generated MP3 and Ogg streams served at their own pace
// from loopback, played into a private sound server's null sink. Run by their own CTest entry under
// tests/support/with-pulse (QUAVORA_WEB_RADIO=live); elsewhere they skip.
#include "Playback/MediaStreamPlayer.h"
#include "Playback/WebRadio.h"
#include "PlaybackFixture.h"
#include "support/ToneFiles.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr double kSeconds = 20; // longer than any test listens: the server never ends it by itself

// What pactl prints against the test's sound server, or empty.
QString pactl(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(testutil::kHangMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The sink inputs playing into the null sink.
int nullSinkInputs() {
    QString nullSink;
    for (const QString &line : pactl({"list", "short", "sinks"}).split(u'\n', Qt::SkipEmptyParts))
        if (line.section(u'\t', 1, 1) == u"quavora_null")
            nullSink = line.section(u'\t', 0, 0);
    int n = 0;
    for (const QString &line : pactl({"list", "short", "sink-inputs"}).split(u'\n', Qt::SkipEmptyParts))
        n += !nullSink.isEmpty() && line.section(u'\t', 1, 1) == nullSink;
    return n;
}

class WebRadioStream : public PlaybackFixture {
protected:
    static void SetUpTestSuite() {
        if (qgetenv("QUAVORA_WEB_RADIO") == "live")
            MediaStreamPlayer::pinBackend(); // before this process's first media object
    }
    void SetUp() override {
        if (qgetenv("QUAVORA_WEB_RADIO") != "live")
            GTEST_SKIP() << "runs under tests/support/with-pulse as its own test entry";
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER") || QStandardPaths::findExecutable("pactl").isEmpty())
            GTEST_SKIP() << "no private sound server (pulseaudio is not installed)";
        PlaybackFixture::SetUp();
        ASSERT_TRUE(testutil::spinUntil([] { return !pactl({"info"}).isEmpty(); }));
        auto &p = make();
        p.addMessageListener([this](const QString &text) { messages << text; });
        auto owned = std::make_unique<MediaStreamPlayer>();
        stream = owned.get();
        radio = std::make_unique<WebRadio>(&p, std::move(owned), &session);
    }
    void TearDown() override {
        radio.reset();
        PlaybackFixture::TearDown();
    }

    // Serves a generated stream at `path` as a live station does: no length, at the pace it plays.
    void serve(const QString &path, const QString &ext, const QByteArray &type) {
        const QString file = tones::sineFile(tmp.filePath(QStringLiteral("tone.") + ext), 440, kSeconds);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        ASSERT_GT(bytes.size(), 1000);
        server.route("GET", path, [bytes, type](const FakeRequest &) {
            FakeResponse r;
            r.body = bytes;
            r.noLength = true;
            r.throttleBytesPerSec = qint64(bytes.size() / kSeconds);
            r.header("Content-Type", type);
            return r;
        });
    }
    WebStation station(const QString &path) {
        return {QStringLiteral("5d0c-11aa"), QStringLiteral("Loopback FM"), server.url(path).toString()};
    }

    FakePeer server;
    MediaStreamPlayer *stream = nullptr;
    std::unique_ptr<WebRadio> radio;
    QStringList messages;
};

} // namespace

TEST_F(WebRadioStream, Mp3AndOggStreamsPlayIntoTheSoundServer) {
    const struct {
        const char *ext;
        QByteArray type;
    } formats[] = {{"mp3", "audio/mpeg"}, {"ogg", "audio/ogg"}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.ext);
        const QString path = QStringLiteral("/live.") + QLatin1String(f.ext);
        serve(path, QLatin1String(f.ext), f.type);
        radio->play(station(path));
        EXPECT_TRUE(radio->playing());
        EXPECT_TRUE(testutil::spinUntil([&] { return stream->sounding(); })) << "position " << stream->positionMs();
        EXPECT_TRUE(testutil::spinUntil([] { return nullSinkInputs() == 1; }));
        EXPECT_EQ(server.count(path), 1);
        // Paused and off, the sound goes.
        radio->toggle();
        EXPECT_FALSE(stream->sounding());
        radio->stop();
        EXPECT_TRUE(testutil::spinUntil([] { return nullSinkInputs() == 0; }));
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    }
}

TEST_F(WebRadioStream, AServerThatGoesAwayMidStreamIsReported) {
    serve(QStringLiteral("/live.mp3"), QStringLiteral("mp3"), "audio/mpeg");
    radio->play(station(QStringLiteral("/live.mp3")));
    ASSERT_TRUE(testutil::spinUntil([&] { return stream->sounding(); }));
    server.stop();
    EXPECT_TRUE(testutil::spinUntil([&] { return !messages.isEmpty(); }));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Couldn't play Loopback FM: "))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(QStringLiteral("127.0.0.1"))) << messages[0].toStdString();
    EXPECT_FALSE(radio->playing());
    EXPECT_TRUE(radio->station()); // kept, as paused
    EXPECT_TRUE(testutil::spinUntil([] { return nullSinkInputs() == 0; }));
}

TEST_F(WebRadioStream, AMissingStreamIsReportedWithoutPlaying) {
    server.route("GET", "/gone.mp3", [](const FakeRequest &) { return FakeResponse::code(404); });
    radio->play(station(QStringLiteral("/gone.mp3")));
    EXPECT_TRUE(testutil::spinUntil([&] { return !messages.isEmpty(); }));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Couldn't play Loopback FM: the stream could not be opened")});
    EXPECT_FALSE(radio->playing());
    EXPECT_FALSE(stream->sounding());
    EXPECT_EQ(nullSinkInputs(), 0);
    // Further errors of the same failure raise nothing more.
    (void)testutil::spinUntil([] { return false; }, 500);
    EXPECT_EQ(messages.size(), 1);
}
