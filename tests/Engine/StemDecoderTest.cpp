/*
 * Drives a stem decoder through its whole life against local files and a fake HTTP server, and
 * checks the samples, the duration, the error text and the shutdown. A decoder is opened, started
 * with a generation and a frame, waited on until prepared, and then read through its ring of
 * interleaved stereo floats; a seek names a new generation, and readyGen tells which one the ring
 * now holds. The audio is made by ffmpeg, and much of it is a counter signal, so a lost, doubled
 * or shifted frame shows up as a wrong number. The later tests share the fixture's server, cache,
 * pool and count of released sources to see that failures, releases and the pool's end leave no
 * thread or source behind.
 */
#include "DecoderFixture.h"
#include "ThreadNames.h"

#include "Core/Log.h"
#include "Engine/DecodeError.h"

#include <QDir>
#include <cmath>
#include <limits>

using namespace decodertest;
using namespace std::chrono_literals;

namespace {

// Every sample of the counter encodes its own frame index: left n / 2^23, right -n / 2^23 (24-bit).
QString counterFlac(int rate, int seconds) {
    // Rate and length are part of the name, so two variants never ask for the same file. The s32
    // sample format makes ffmpeg write 24-bit FLAC; at 16 bits, steps of 1/8388608 would be lost
    // and neighbouring frames would become equal.
    return Fixtures::shared().make(
        QStringLiteral("counter%1x%2.flac").arg(rate).arg(seconds),
        lavfi(QStringLiteral("aevalsrc='n/8388608|-n/8388608':s=%1:d=%2").arg(rate).arg(seconds)) +
            args({"-c:a", "flac", "-sample_fmt", "s32"}));
}
QString toneOpus() {
    return Fixtures::shared().make(QStringLiteral("tone48.opus"),
                                   lavfi(QStringLiteral("sine=frequency=440:sample_rate=48000:duration=3")) +
                                       args({"-ac", "2", "-c:a", "libopus", "-b:a", "96k"}));
}
// Loud noise compresses badly: about 170 KB a second, so seconds map onto many cache blocks.
QString noiseFlac() {
    return Fixtures::shared().make(QStringLiteral("noise.flac"),
                                   lavfi(QStringLiteral("anoisesrc=d=20:c=white:r=44100:a=0.5")) +
                                       args({"-ac", "2", "-c:a", "flac"}));
}

// Turns a left sample back into its counter: frame 3 reads v[6], which holds 3/8388608, and gives
// 3. The frame is an index into v, not into the file, so after a seek the result is the seek
// target plus that index. There is no bounds check; callers assert the size first or stay within
// what they drained.
qint64 counterAt(const std::vector<float> &v, qint64 frame) {
    return std::llround(double(v[size_t(2 * frame)]) * 8388608.0);
}

} // namespace

// Case is ignored but spaces are not trimmed: "FLAC" maps like "flac", while "flac " gives 0 just
// as an unknown or empty hint does. Several hints may share one type, as m4a, mp4 and alac do.
TEST(StemDecoderTypes, HintsMapToFileTypes) {
    const struct {
        const char *hint;
        quint32 type;
    } rows[] = {
        {"flac", 0x666C6163}, {"FLAC", 0x666C6163}, {"opus", 0x4F676773}, {"ogg", 0x4F676773},  {"oga", 0x4F676773},
        {"mp3", 0x4D504733},  {"m4a", 0x6D346166},  {"mp4", 0x6D346166},  {"alac", 0x6D346166}, {"aac", 0x61647473},
        {"wav", 0x57415645},  {"aif", 0x41494646},  {"aiff", 0x41494646}, {"caf", 0x63616666},  {"", 0},
        {"wma", 0},           {"flac ", 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(StemDecoder::fileType(QString::fromLatin1(r.hint)), r.type) << r.hint;
}

TEST(StemDecoderTypes, DurationNeverOverflows) {
    EXPECT_EQ(StemDecoder::durationUsFor(192000, 48000), 4'000'000);
    // 132527 frames at 44100 Hz last 3005147.39 microseconds, and the fraction is dropped.
    EXPECT_EQ(StemDecoder::durationUsFor(132527, 44100), 3'005'147);
    EXPECT_EQ(StemDecoder::durationUsFor(0, 48000), 0);
    // A rate of zero, as a decoder has when opening failed, gives a duration of 0 instead of a
    // division by zero.
    EXPECT_EQ(StemDecoder::durationUsFor(100, 0), 0);
    // Here the result itself does not fit: the largest value over 1000, times a million, is about
    // a thousand times too big, so it is held at the maximum rather than wrapping to a negative
    // duration.
    EXPECT_EQ(StemDecoder::durationUsFor(std::numeric_limits<qint64>::max() / 1000, 1),
              std::numeric_limits<qint64>::max());
    EXPECT_EQ(StemDecoder::durationUsFor(std::numeric_limits<qint64>::max(), 48000),
              std::numeric_limits<qint64>::max());
    // The product leaves 64 bits, the result does not.
    EXPECT_EQ(StemDecoder::durationUsFor(400'000'000'000'000, 48000), 8'333'333'333'333'333);
}

TEST(DecodeErrorText, QueriesAreRemoved) {
    // The cut runs from the question mark to the next space, so the words after the address
    // survive.
    EXPECT_EQ(DecodeError::withoutQuery(QStringLiteral("HTTP 404 at http://h:32400/a/b.flac?X-Plex-Token=abc now")),
              QStringLiteral("HTTP 404 at http://h:32400/a/b.flac now"));
    // A fragment goes the same way as a query, and every address in the text is treated, not just
    // the first.
    EXPECT_EQ(DecodeError::withoutQuery(QStringLiteral("https://x/y#frag and https://z/w?q=1")),
              QStringLiteral("https://x/y and https://z/w"));
    // Text without an address comes back unchanged, brackets and apostrophe included.
    EXPECT_EQ(DecodeError::withoutQuery(QStringLiteral("Can't read vocals (-5)")),
              QStringLiteral("Can't read vocals (-5)"));
}

// Decodes each row from frame 0 to the end and compares it sample by sample with a reference
// decode of the same file. The rows vary container, rate, channel count and hint, so a change in
// how a file is opened shows up here first.
TEST_F(DecoderTest, EveryFormatDecodesToTheExpectedFrames) {
    auto &fx = Fixtures::shared();
    const QString tone44 =
        fx.make(QStringLiteral("tone44.flac"),
                lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3")) + args({"-ac", "2"}));
    const QString mono =
        fx.make(QStringLiteral("mono.flac"), lavfi(QStringLiteral("sine=frequency=330:sample_rate=44100:duration=2")));
    const QString five = fx.make(QStringLiteral("five.flac"),
                                 lavfi(QStringLiteral("aevalsrc='n/8388608|-n/8388608|0.5|0.25|0.125':s=44100:d=2")) +
                                     args({"-c:a", "flac", "-sample_fmt", "s32"}));
    const QString mp3 =
        fx.make(QStringLiteral("tone.mp3"), lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3")) +
                                                args({"-c:a", "libmp3lame", "-b:a", "128k"}));
    const QString m4a =
        fx.make(QStringLiteral("tone.m4a"), lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=3")) +
                                                args({"-ac", "2", "-c:a", "aac", "-b:a", "128k"}));
    const QString wav =
        fx.make(QStringLiteral("tone.wav"),
                lavfi(QStringLiteral("sine=frequency=440:sample_rate=22050:duration=1")) + args({"-ac", "2"}));
    const QString opus = toneOpus();
    const QString opus44 = fx.make(QStringLiteral("tone44.opus"),
                                   lavfi(QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2")) +
                                       args({"-ac", "2", "-c:a", "libopus"}));
    // Written to a pipe, the FLAC header cannot be given its total length afterwards.
    const QString noLength = fx.path(QStringLiteral("nolen.flac"));
    // The shell redirection is what makes the output a pipe-like stream for ffmpeg, so this file
    // is made here by hand and only when it is not there yet.
    if (!QFileInfo::exists(noLength)) {
        ASSERT_EQ(
            std::system(
                QStringLiteral(
                    "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 -c:a flac -f flac - > '%1'")
                    .arg(noLength)
                    .toUtf8()
                    .constData()),
            0);
    }
    const QString counter = counterFlac(48000, 4);

    struct Row {
        QString file, hint;
        int rate;
        qint64 durationUs; // -1: only "about the reference's length"
        // Largest allowed difference per sample. The counter file allows none, since its values
        // are exact in both 24-bit FLAC and float; the lossy formats get the most room.
        float tolerance;
    } rows[] = {
        {tone44, QStringLiteral("flac"), 44100, 3'000'000, 1e-6f},
        {counter, QStringLiteral("flac"), 48000, 4'000'000, 0},
        {mono, QStringLiteral("flac"), 44100, 2'000'000, 1e-6f},
        {opus, QStringLiteral("opus"), 48000, 3'000'000, 1e-5f},
        {opus44, QStringLiteral("ogg"), 48000, 2'000'000, 1e-5f}, // Opus always decodes at 48 kHz
        {mp3, QStringLiteral("mp3"), 44100, -1, 1e-5f},
        {m4a, QStringLiteral("m4a"), 44100, 3'000'000, 1e-5f}, // the container's length, without priming
        {wav, QStringLiteral("wav"), 22050, 1'000'000, 1e-6f},
        {noLength, QStringLiteral("flac"), 44100, 0, 1e-6f},
        {tone44, QStringLiteral("mp3"), 44100, 3'000'000, 1e-6f}, // a wrong hint still opens the file
        {opus, QString(), 48000, 3'000'000, 1e-5f},               // no hint: probed
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QString(QFileInfo(r.file).fileName() + QStringLiteral(" as ") + r.hint).toStdString());
        StemDecoder &d = open(QStringLiteral("vocals"), r.file, r.hint);
        d.start(0, 0);
        ASSERT_TRUE(d.waitPrepared(testutil::kHang));
        EXPECT_EQ(d.sampleRate(), r.rate);
        const std::vector<float> got = drain(d);
        EXPECT_FALSE(d.failed()) << d.errorMessage().toStdString();
        // Reaching the end of the stream does not change the generation; it stays at the one given
        // to start.
        EXPECT_EQ(d.readyGen(), 0);
        const std::vector<float> want = reference(r.file);
        // This must stop the row on a mismatch, because the loop below indexes the reference with
        // positions from the decoded samples.
        ASSERT_EQ(got.size(), want.size());
        // The file without a total length reports 0 here even though all its audio was decoded and
        // compared above. Only the -1 row takes the other branch, which allows 10 ms around the
        // reference's frames divided by the rate.
        if (r.durationUs >= 0)
            EXPECT_EQ(d.durationUs(), r.durationUs);
        else
            EXPECT_NEAR(double(d.durationUs()), double(want.size() / 2) * 1e6 / r.rate, 10'000);
        float worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - want[i]));
        EXPECT_LE(worst, r.tolerance);
    }
}

TEST_F(DecoderTest, FrameCounterDecodesEveryFrameOnceAndFiveChannelsGiveTheFirstTwo) {
    StemDecoder &d = open(QStringLiteral("drums"), counterFlac(48000, 4), QStringLiteral("flac"));
    d.start(0, 0);
    const auto got = drain(d);
    // Four seconds at 48000 Hz are 192000 frames of two floats each. With the size fixed and each
    // frame equal to its index, none can be missing, repeated or out of order.
    ASSERT_EQ(got.size(), size_t(2 * 192000));
    for (qint64 i = 0; i < 192000; ++i) {
        ASSERT_EQ(counterAt(got, i), i);
        ASSERT_EQ(got[size_t(2 * i + 1)], -got[size_t(2 * i)]);
    }

    const QString five =
        Fixtures::shared().make(QStringLiteral("five.flac"),
                                lavfi(QStringLiteral("aevalsrc='n/8388608|-n/8388608|0.5|0.25|0.125':s=44100:d=2")) +
                                    args({"-c:a", "flac", "-sample_fmt", "s32"}));
    StemDecoder &f = open(QStringLiteral("bass"), five, QStringLiteral("flac"));
    f.start(0, 0);
    const auto fv = drain(f);
    // The size shows two samples per frame, not five. The loop then shows that the other three
    // channels are left out rather than mixed in: even a small share of their constant 0.5, 0.25
    // and 0.125 would throw the counter far off.
    ASSERT_EQ(fv.size(), size_t(2 * 88200));
    for (qint64 i = 0; i < 88200; ++i) {
        ASSERT_EQ(counterAt(fv, i), i);
        ASSERT_EQ(fv[size_t(2 * i + 1)], -fv[size_t(2 * i)]);
    }
}

TEST_F(DecoderTest, SeekLandsOnTheExactFrame) {
    const QString file = counterFlac(48000, 4);
    for (qint64 target :
         {qint64(0), qint64(1), qint64(4607), qint64(4608), qint64(100000), qint64(191999), qint64(50)}) {
        SCOPED_TRACE(target);
        StemDecoder &d = open(QStringLiteral("other"), file, QStringLiteral("flac"));
        d.start(0, 0);
        ASSERT_TRUE(d.waitPrepared(testutil::kHang));
        // The target counts frames from the start of the file. The last one, 191999, leaves a
        // single frame to read, and 50 lies behind what the first fill may already have passed.
        d.seek(1, target);
        QElapsedTimer t;
        t.start();
        // Reading before generation 1 is ready could return frames from the start of the file, and
        // the count below would then be wrong. The time limit turns a seek that never completes
        // into a failed check.
        while (d.readyGen() != 1 && !(d.ring().endOfStream() && d.readyGen() == 1) && t.elapsed() < testutil::kHangMs)
            std::this_thread::sleep_for(1ms);
        // Whatever generation 0 left behind was dropped by the seek's reset; read from generation 1 on.
        const auto got = drain(d);
        ASSERT_EQ(got.size(), size_t(2 * (192000 - target)));
        for (qint64 i = 0; i < 192000 - target; ++i)
            ASSERT_EQ(counterAt(got, i), target + i);
    }
}

TEST_F(DecoderTest, OpusSeekMatchesDecodingFromTheStart) {
    // A lossy codec would not keep the counter exact, so smooth tones are used, and different ones
    // left and right so that swapped channels would show.
    const QString file = Fixtures::shared().make(
        QStringLiteral("counter.opus"),
        lavfi(QStringLiteral("aevalsrc='0.4*sin(2*PI*440*t)+0.2*sin(2*PI*1230*t)|0.3*sin(2*PI*660*t)':s=48000:d=4")) +
            args({"-c:a", "libopus", "-b:a", "128k"}));
    StemDecoder &full = open(QStringLiteral("a"), file, QStringLiteral("opus"));
    full.start(0, 0);
    // The sequential decode is the yardstick. Opus carries state from packet to packet, so a
    // decoder that starts cold in the middle gives other samples until it has run for a while.
    const auto whole = drain(full);
    ASSERT_EQ(whole.size(), size_t(2 * 192000));
    for (qint64 target : {qint64(1), qint64(960), qint64(100000), qint64(150001)}) {
        SCOPED_TRACE(target);
        StemDecoder &d = open(QStringLiteral("b"), file, QStringLiteral("opus"));
        d.start(0, 0);
        ASSERT_TRUE(d.waitPrepared(testutil::kHang));
        d.seek(1, target);
        while (d.readyGen() != 1)
            std::this_thread::sleep_for(1ms);
        const auto got = drain(d);
        ASSERT_EQ(got.size(), size_t(2 * (192000 - target)));
        // One frame of shift differs by 0.05; after the pre-roll the decoder matches decoding from the start.
        float worst = 0;
        // The offset is in samples, two per frame: for target 960, got[0] is compared with
        // whole[1920].
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::fabs(got[i] - whole[size_t(2 * target) + i]));
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST_F(DecoderTest, TwoQuickSeeksLeaveTheNewestGeneration) {
    StemDecoder &d = open(QStringLiteral("piano"), counterFlac(48000, 4), QStringLiteral("flac"), 16384);
    d.start(0, 0);
    ASSERT_TRUE(d.waitPrepared(testutil::kHang));
    while (d.ring().queuedFrames() < 8192) // the ring is full and the writer waits for room
        std::this_thread::sleep_for(1ms);
    // Only the watcher writes this list, and the test reads it after the join, so it needs no
    // lock. It notes changes alone: a generation that stays put is stored once.
    std::vector<int> seen;
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
        while (!stop) {
            const int g = d.readyGen();
            if (seen.empty() || seen.back() != g)
                seen.push_back(g);
        }
    });
    // The seeks follow each other without a wait, so the second overtakes the first while the
    // writer is still stuck on generation 0. Generation 1 must never be announced, and the ring
    // must end up starting at frame 123456.
    d.seek(1, 10000);
    d.seek(2, 123456);
    QElapsedTimer t;
    t.start();
    while (d.readyGen() != 2 && t.elapsed() < testutil::kHangMs)
        std::this_thread::sleep_for(1ms);
    stop = true;
    watcher.join();
    EXPECT_EQ(d.readyGen(), 2);
    for (int g : seen)
        EXPECT_TRUE(g == 0 || g == 2) << "generation " << g << " was never current long enough to fill a chunk";
    // The last argument lets the drain stop after about 5000 frames instead of reading to the end,
    // so the size is checked as a minimum.
    const auto got = drain(d, testutil::kHangMs, 5000);
    ASSERT_GE(got.size(), size_t(2 * 5000));
    for (qint64 i = 0; i < 5000; ++i)
        ASSERT_EQ(counterAt(got, i), 123456 + i);
}

TEST_F(DecoderTest, ASeekToTheSameFrameStillRefills) {
    StemDecoder &d = open(QStringLiteral("piano"), counterFlac(48000, 4), QStringLiteral("flac"));
    d.start(0, 0);
    const auto first = drain(d, testutil::kHangMs, 1000);
    ASSERT_EQ(counterAt(first, 999), 999);
    // The target equals the frame given to start, but 1000 frames or more have been read since.
    // Were the seek dropped as no change, generation 1 would never become ready and frame 0 would
    // not come back.
    d.seek(1, 0);
    while (d.readyGen() != 1)
        std::this_thread::sleep_for(1ms);
    const auto again = drain(d, testutil::kHangMs, 10);
    ASSERT_EQ(again.size(), size_t(20));
    EXPECT_EQ(counterAt(again, 0), 0);
}

TEST_F(DecoderTest, NetworkFailureFarFromTheEndFailsNearTheEndEnds) {
    // The log's folder must exist before the first failure is written, or there would be no file
    // to read at the end.
    QDir().mkpath(QFileInfo(Log::shared().path()).absolutePath());
    const QString file = noiseFlac();
    const qint64 size = QFileInfo(file).size();
    const qint64 block = CachedResource::blockSize;
    ASSERT_GT(size, 30 * block);
    struct Row {
        const char *what;
        // Both values lie on a block boundary. The "- 1" matters when the size is an exact
        // multiple: with blocks of 100 and a size of 1000 it gives 900, the start of the last
        // block, where 1000 would be past the end and nothing would fail.
        qint64 cutoff; // bytes from here on fail with 503
        bool fails;
    } rows[] = {
        {"half the file (10 s) left", size / 2 / block * block, true},
        {"the last block (well under 2 s) left", (size - 1) / block * block, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        const QString path = QStringLiteral("/noise-%1.flac").arg(r.cutoff);
        const qint64 cutoff = r.cutoff;
        peer.route("*", path, [file, cutoff](const FakeRequest &req) {
            const QByteArray range = req.header("Range");
            // Takes the digits between "bytes=" and the dash: in "bytes=131072-" the dash is at
            // 12, so six characters are read from position 6. A request without a range starts at
            // 0.
            const qint64 from = range.startsWith("bytes=") ? range.mid(6, range.indexOf('-') - 6).toLongLong() : 0;
            if (from >= cutoff)
                return FakeResponse::code(503);
            FakeResponse ok;
            ok.file = file;
            // An answer that begins before the cutoff must not run past it: with a cutoff of 900,
            // a request from 700 gets 200 bytes.
            ok.cutAfter = cutoff - from;
            return ok;
        });
        StemDecoder &d = openUrl(QStringLiteral("vocals"), path, QStringLiteral("flac"));
        d.start(0, 0);
        ASSERT_TRUE(d.waitPrepared(testutil::kHang));
        // The length is known in full although the tail can't be fetched, which is what lets the
        // decoder tell how much is left when a read fails.
        EXPECT_EQ(d.durationUs(), 20'000'000);
        drain(d);
        EXPECT_TRUE(d.ring().endOfStream());
        if (r.fails) {
            ASSERT_TRUE(d.failed());
            EXPECT_EQ(d.errorMessage(),
                      QStringLiteral("HTTP 503 fetching media from 127.0.0.1:%1%2").arg(peer.port()).arg(path));
            EXPECT_EQ(d.readyGen(), StemDecoder::failedGen);
            EXPECT_TRUE(d.waitEnded(testutil::kHang));
        } else {
            EXPECT_FALSE(d.failed()) << d.errorMessage().toStdString();
            EXPECT_EQ(d.readyGen(), 0);
        }
    }
    QFile log(Log::shared().path());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("vocals failed: HTTP 503 fetching media from"));
    EXPECT_FALSE(text.contains("secret123"));
}

TEST_F(DecoderTest, OpeningFailuresAreWorded) {
    const QString garbage = tmp.filePath(QStringLiteral("garbage.bin"));
    {
        // The block closes the file, so all the bytes are on disk before a decoder opens it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(50000, '\x11'));
    }
    const QString picture = Fixtures::shared().make(
        QStringLiteral("picture.png"), lavfi(QStringLiteral("color=c=red:s=16x16:d=1")) + args({"-frames:v", "1"}));
    peer.route("*", QStringLiteral("/gone.flac"), [](const FakeRequest &) { return FakeResponse::code(404); });

    struct Row {
        const char *what;
        // A prefix is enough because the first message goes on with an error code. A row with an
        // empty file is fetched from the server by its path instead.
        QString file, path, hint, expected; // expected: a prefix of the message
    } rows[] = {
        {"not audio at all", garbage, {}, QStringLiteral("flac"), QStringLiteral("Can't read guitar (")},
        {"a picture", picture, {}, QStringLiteral("flac"), QStringLiteral("No audio in guitar")},
        {"missing on the server",
         {},
         QStringLiteral("/gone.flac"),
         QStringLiteral("flac"),
         QStringLiteral("HTTP 404 fetching media from 127.0.0.1:%1/gone.flac").arg(peer.port())},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        StemDecoder &d = r.file.isEmpty() ? openUrl(QStringLiteral("guitar"), r.path, r.hint)
                                          : open(QStringLiteral("guitar"), r.file, r.hint);
        d.start(0, 0);
        ASSERT_TRUE(d.waitEnded(testutil::kHang));
        // A failed opening still counts as prepared, with a rate of 0 and an ended ring, so
        // whoever waits for either is let go and must then ask failed().
        EXPECT_TRUE(d.isPrepared());
        ASSERT_TRUE(d.failed());
        EXPECT_TRUE(d.errorMessage().startsWith(r.expected)) << d.errorMessage().toStdString();
        EXPECT_FALSE(d.errorMessage().contains(QStringLiteral("secret")));
        EXPECT_EQ(d.readyGen(), StemDecoder::failedGen);
        EXPECT_TRUE(d.ring().endOfStream());
        EXPECT_EQ(d.sampleRate(), 0);
    }
}

TEST_F(DecoderTest, TruncatedFileEndsNormally) {
    const QString whole = counterFlac(48000, 4);
    const QString cut = tmp.filePath(QStringLiteral("cut.flac"));
    {
        QFile in(whole), out(cut);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
    }
    StemDecoder &d = open(QStringLiteral("keys"), cut, QStringLiteral("flac"));
    d.start(0, 0);
    const auto got = drain(d);
    EXPECT_FALSE(d.failed()) << d.errorMessage().toStdString();
    // The header still promises four seconds; the duration is not corrected to what could be read.
    // A local file that stops early is an end, not a failure, and the frames before the cut stay
    // exact.
    EXPECT_EQ(d.durationUs(), 4'000'000);
    ASSERT_GT(got.size(), size_t(2 * 48000));
    ASSERT_LT(got.size(), size_t(2 * 192000));
    const qint64 frames = qint64(got.size() / 2);
    for (qint64 i = 0; i < frames; ++i)
        ASSERT_EQ(counterAt(got, i), i);
}

TEST_F(DecoderTest, ReleaseEndsAWaitAtOnceAndReleasesTheCacheEntry) {
    const QString file = counterFlac(48000, 4);
    struct Row {
        const char *what;
        qint64 ringFrames;
    } rows[] = {{"blocked on a full ring", 8192}, {"waiting at end of stream", 400000}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        // The thread's own look-again slices are made an hour long: a release that ends the thread within
        // the test's patience woke it, whatever the machine's speed.
        const int before = released;
        StemDecoder &d = open(QStringLiteral("strings"), file, QStringLiteral("flac"), r.ringFrames);
        d.setWaitSlice(std::chrono::hours(1));
        d.start(0, 0);
        ASSERT_TRUE(d.waitPrepared(testutil::kHang));
        if (r.ringFrames < 192000) {
            // The writer may stop short of a full ring when its next chunk does not fit, so being
            // within 4096 frames of full is taken as blocked.
            ASSERT_TRUE(testutil::spinUntil([&] { return d.ring().queuedFrames() >= r.ringFrames - 4096; }));
        } else {
            // The rest of the file comes once the mixer has taken half the first fill.
            std::vector<float> half(2 * StemDecoder::kFirstFillFrames / 2);
            ASSERT_TRUE(testutil::spinUntil(
                [&] { return d.ring().queuedFrames() >= StemDecoder::kFirstFillFrames || d.ring().endOfStream(); }));
            ASSERT_EQ(d.ring().read(half.data(), StemDecoder::kFirstFillFrames / 2), StemDecoder::kFirstFillFrames / 2);
            ASSERT_TRUE(testutil::spinUntil([&] { return d.ring().endOfStream(); }));
        }
        std::this_thread::sleep_for(30ms); // settle into the wait
        // Shows that the thread is alive before the release; otherwise a thread that had ended by
        // itself would pass the check below.
        EXPECT_TRUE(threadnames::existsNow(QStringLiteral("stem-strings")));
        d.release();
        EXPECT_TRUE(d.waitEnded(testutil::kHang)) << "a release must not wait for the slices";
        EXPECT_EQ(released, before + 1);
        EXPECT_FALSE(d.failed());
        d.release(); // twice is harmless
        EXPECT_EQ(released, before + 1);
    }
    // Decoders that are released but still referenced: their threads end all the same.
    StemDecoder &a = open(QStringLiteral("a"), file, QStringLiteral("flac"), 8192);
    StemDecoder &b = open(QStringLiteral("b"), file, QStringLiteral("flac"), 400000);
    a.start(0, 0);
    b.start(0, 0);
    ASSERT_TRUE(a.waitPrepared(testutil::kHang) && b.waitPrepared(testutil::kHang));
    // Neither thread may end by itself: one waits for room, the other for its ring to be read.
    // Only the two releases below let the pool become idle.
    EXPECT_FALSE(pool->waitIdle(20ms));
    EXPECT_EQ(pool->running(), 2);
    a.release();
    b.release();
    EXPECT_TRUE(pool->waitIdle(testutil::kHang));
    EXPECT_EQ(pool->running(), 0);
}

// The pool's owner going away stops every decoder, waits for their threads, and closes every source,
// a decoder stuck in a read of a server that never answers included.
TEST_F(DecoderTest, ThePoolGoingAwayStopsItsDecodersAndClosesTheirSources) {
    const QString file = counterFlac(48000, 4);
    // The stuck read would give up only after ten minutes: a pool that waited for it would hang the test.
    cache->timing.waitLimitMs = cache->timing.requestTimeoutMs = 600000;
    peer.route("*", QStringLiteral("/silent.flac"), [](const FakeRequest &) {
        FakeResponse r;
        r.blackHole = true;
        return r;
    });
    StemDecoder &stuck = openUrl(QStringLiteral("stuck"), QStringLiteral("/silent.flac"), QStringLiteral("flac"));
    StemDecoder &full = open(QStringLiteral("full"), file, QStringLiteral("flac"), 8192);
    stuck.start(0, 0);
    full.start(0, 0);
    // Only the second decoder can be waited for; the first never gets the bytes it needs to become
    // prepared.
    ASSERT_TRUE(full.waitPrepared(testutil::kHang));
    std::this_thread::sleep_for(50ms); // the first is in its read, the second waits for room
    EXPECT_EQ(pool->running(), 2);
    QElapsedTimer t;
    t.start();
    pool.reset();
    EXPECT_LT(t.elapsed(), testutil::kHangMs) << "the pool waited for the stuck read";
    EXPECT_EQ(released.load(), 2) << "both sources closed by the time the pool is gone";
    // A wait of zero only asks. The threads must have ended by the time the reset returned, and
    // the decoder objects can still be questioned after the pool is gone.
    EXPECT_TRUE(stuck.waitEnded(0ms));
    EXPECT_TRUE(full.waitEnded(0ms));
}

TEST_F(DecoderTest, RetriedReadsRecoverAndCloseEndsTheRetries) {
    const QString file = counterFlac(48000, 4);
    std::atomic<int> failuresLeft{2};
    peer.route("*", QStringLiteral("/flaky.flac"), [&failuresLeft, file](const FakeRequest &) {
        // fetch_sub returns the old value, so requests see 2, 1 and then 0: two failures, and
        // every later one succeeds as the count goes on below zero.
        if (failuresLeft.fetch_sub(1) > 0)
            return FakeResponse::code(500);
        FakeResponse ok;
        ok.file = file;
        return ok;
    });
    StemDecoder &d = openUrl(QStringLiteral("flaky"), QStringLiteral("/flaky.flac"), QStringLiteral("flac"));
    d.start(0, 0);
    const auto got = drain(d);
    EXPECT_FALSE(d.failed()) << d.errorMessage().toStdString();
    EXPECT_EQ(got.size(), size_t(2 * 192000));

    // A source whose reads keep failing, with long pauses: closing it ends the pause at once.
    peer.route("*", QStringLiteral("/down.flac"), [](const FakeRequest &) { return FakeResponse::code(503); });
    auto res = cache->acquire(QStringLiteral("down"),
                              [this]() -> std::optional<QUrl> { return peer.url(QStringLiteral("/down.flac")); });
    std::atomic<int> closes{0};
    // The callback hands the resource back to the cache, so it must run once only, however often
    // close is called; the count checks that.
    ResourceDataSource source(res, [&] {
        ++closes;
        cache->release(res);
    });
    source.setRetryPause(std::chrono::minutes(10));
    QElapsedTimer t;
    std::atomic<bool> threw{false};
    std::thread reader([&] {
        char buf[16];
        // The exception has to be caught inside the thread, since one that left it would terminate
        // the whole program.
        try {
            source.readAt(0, buf, 16);
        } catch (const AppError &) {
            threw = true;
        }
    });
    // Gives the reader time to meet its first 503 and enter the ten-minute pause, so that the
    // close has a pause to end.
    std::this_thread::sleep_for(100ms);
    t.start();
    source.close();
    reader.join();
    EXPECT_LT(t.elapsed(), testutil::kHangMs); // far less than the pause, however busy the machine
    EXPECT_TRUE(threw);
    EXPECT_TRUE(source.failure() != nullptr);
    EXPECT_EQ(closes, 1);
    source.close();
    EXPECT_EQ(closes, 1);
}
