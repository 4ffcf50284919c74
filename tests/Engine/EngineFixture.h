#pragma once
// Stem engines over real decoders (generated stems served by a FakePeer through a media cache) or over
// in-memory sources, a manual output the test pulls, and a listener that records every event. Test thread.
#include "Cache/MediaCache.h"
#include "Engine/BufferSource.h"
#include "Engine/DecoderPool.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/OutputTap.h"
#include "Engine/ResourceDataSource.h"
#include "Engine/StemDecoder.h"
#include "Engine/StemEngine.h"
#include "Engine/StemEngineListener.h"
#include "Engine/TrackSession.h"
#include "Engine/WavWriter.h"
#include "Platform/Realtime.h"
#include "support/FakePeer.h"
#include "support/TestUtil.h"
#include "support/ToneFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

struct EngineEvent {
    enum Kind { state, transition, ended, error } kind;
    qint64 token = -1;
    QString message;
    qint64 endedMs = -1; // a transition's or an end's
};

class RecordingListener : public StemEngineListener {
public:
    void onEngineState() override { events.push_back({EngineEvent::state, -1, {}}); }
    void onTransition(qint64 token, qint64 endedMs) override {
        events.push_back({EngineEvent::transition, token, {}, endedMs});
    }
    void onEnded(qint64 token, qint64 endedMs) override { events.push_back({EngineEvent::ended, token, {}, endedMs}); }
    void onError(qint64 token, const QString &message) override {
        events.push_back({EngineEvent::error, token, message});
    }
    int count(EngineEvent::Kind kind) const {
        return int(
            std::count_if(events.begin(), events.end(), [kind](const EngineEvent &e) { return e.kind == kind; }));
    }
    std::vector<EngineEvent> of(EngineEvent::Kind kind) const {
        std::vector<EngineEvent> out;
        for (const auto &e : events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    std::vector<EngineEvent> events;
};

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine as on a machine that grants its threads real-time priority: the ring lead the
        // hand-over and meter tests measure against. (Tests of the other sizing set their own answer.)
        Realtime::setBroker([] { return true; });
        ASSERT_TRUE(tmp.isValid());
        cache = std::make_unique<MediaCache>(tmp.filePath(QStringLiteral("media")), nullptr,
                                             [] { return qint64(1) << 32; });
        cache->timing.waitSliceMs = 50;
        cache->timing.requestTimeoutMs = 5000;
        listener = std::make_shared<RecordingListener>();
        pool = std::make_unique<DecoderPool>();
    }
    void TearDown() override {
        engine.reset();
        // Released decoders close their sources (the cache's release) as their threads end.
        if (pool) {
            EXPECT_TRUE(pool->waitIdle(testutil::kHang));
        }
        pool.reset();
        cache.reset();
        Realtime::setBroker({});
    }

    void makeEngine() {
        output = new ManualAudioOutput;
        engine = std::make_unique<StemEngine>(listener, std::unique_ptr<AudioOutput>(output));
    }

    // A stereo stem from ffmpeg's sine source (amplitude 1/8) at `rate`; answers its path.
    QString makeStem(const QString &name, double freq, double seconds, int rate = 44100, const QString &ext = "flac") {
        return tones::sineFile(tmp.filePath(name + "." + ext), freq, seconds, rate);
    }

    // The file decoded by the ffmpeg CLI to interleaved stereo floats: the reference.
    static std::vector<float> reference(const QString &path) { return tones::stereoFloats(path); }

    // A started decoder over the file served at /<name>, with its format known.
    std::shared_ptr<StemDecoder> decoder(const QString &name, const QString &file,
                                         std::function<void(const FakeRequest &, FakeResponse &)> tweak = {}) {
        const QString path = "/" + name + "-" + QString::number(++serial);
        peer.route("*", path, [file, tweak](const FakeRequest &q) {
            FakeResponse r;
            r.file = file;
            if (tweak)
                tweak(q, r);
            return r;
        });
        const QUrl url = peer.url(path);
        auto res = cache->acquire("stem|" + path, [url]() -> std::optional<QUrl> { return url; });
        MediaCache *c = cache.get();
        auto closed = this->closed;
        auto src = std::make_shared<ResourceDataSource>(res, [c, res, closed] {
            closed->fetch_add(1);
            c->release(res);
        });
        src->setRetryPause(std::chrono::milliseconds(10));
        ++opened;
        auto d = std::make_shared<StemDecoder>(*pool, name, src, 144000, QFileInfo(file).suffix());
        d->start(0, 0);
        return d;
    }

    std::shared_ptr<TrackSession> session(qint64 token, const QStringList &names, const QStringList &files) {
        std::vector<std::shared_ptr<StemSource>> ds;
        for (int i = 0; i < names.size(); ++i) {
            auto d = decoder(names[i], files[i]);
            EXPECT_TRUE(d->waitPrepared(testutil::kHang));
            ds.push_back(std::move(d));
        }
        return std::make_shared<TrackSession>(token, names, std::move(ds));
    }

    // A session of in-memory stems (interleaved stereo at `rate`), served at once on every seek.
    static std::shared_ptr<TrackSession> memory(qint64 token, const QStringList &names,
                                                const std::vector<std::vector<float>> &stems, int rate = 44100) {
        std::vector<std::shared_ptr<StemSource>> ds;
        for (const auto &frames : stems)
            ds.push_back(std::make_shared<BufferSource>(rate, frames));
        return std::make_shared<TrackSession>(token, names, std::move(ds));
    }
    // A stereo sine of amplitude 1/8, as the generated files hold it.
    static std::vector<float> sine(double freq, double seconds, int rate = 44100) {
        const qint64 n = qint64(seconds * rate);
        std::vector<float> out(size_t(2 * n));
        for (qint64 k = 0; k < n; ++k)
            out[size_t(2 * k)] = out[size_t(2 * k + 1)] = float(0.125 * std::sin(2 * M_PI * freq * double(k) / rate));
        return out;
    }

    // Pulls `frames` frames the engine supplies (silence from a stopped or starved output is not kept).
    std::vector<float> render(qint64 frames, int timeoutMs = testutil::kHangMs) {
        std::vector<float> got;
        got.reserve(size_t(2 * frames));
        std::vector<float> buf(2 * 1024);
        QDeadlineTimer deadline(timeoutMs);
        while (qint64(got.size()) < 2 * frames && !deadline.hasExpired()) {
            const qint64 want = std::min<qint64>(1024, frames - qint64(got.size()) / 2);
            const qint64 n = output->pull(buf.data(), want);
            got.insert(got.end(), buf.begin(), buf.begin() + 2 * n);
            engine->wake();
            if (n == 0) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return got;
    }

    // Compares per sample; on a mismatch both signals go to WAV files whose paths are printed.
    ::testing::AssertionResult matches(const std::vector<float> &actual, const std::vector<float> &expected, double tol,
                                       const QString &label) {
        if (actual.size() != expected.size())
            return save(actual, expected, label)
                   << "length " << actual.size() / 2 << " frames, expected " << expected.size() / 2;
        for (size_t i = 0; i < actual.size(); ++i)
            if (!(std::fabs(double(actual[i]) - expected[i]) <= tol))
                return save(actual, expected, label)
                       << "frame " << i / 2 << " channel " << i % 2 << ": " << actual[i] << " vs " << expected[i];
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult save(const std::vector<float> &actual, const std::vector<float> &expected,
                                    const QString &label) {
        const QString dir = QDir::temp().filePath("quavora-engine-mismatch");
        QDir().mkpath(dir);
        const QString a = dir + "/" + label + "-actual.wav", e = dir + "/" + label + "-expected.wav";
        WavWriter::save(a, 44100, actual.data(), qint64(actual.size() / 2));
        WavWriter::save(e, 44100, expected.data(), qint64(expected.size() / 2));
        return ::testing::AssertionFailure() << "(written " << a.toStdString() << " and " << e.toStdString() << ") ";
    }

    QTemporaryDir tmp;
    FakePeer peer;
    std::unique_ptr<MediaCache> cache;
    std::shared_ptr<RecordingListener> listener;
    std::unique_ptr<DecoderPool> pool;   // after the cache: its decoders read from it
    ManualAudioOutput *output = nullptr; // owned by the engine
    std::unique_ptr<StemEngine> engine;
    std::shared_ptr<std::atomic<int>> closed = std::make_shared<std::atomic<int>>(0);
    int opened = 0;
    int serial = 0;
};
