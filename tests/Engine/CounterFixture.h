#pragma once
// Frame-counter tracks: every frame says which track it belongs to and its own index, exactly (16-bit
// PCM that the engine passes through at unity gain), so a missing, repeated or faded frame shows. Test
// thread.
#include "EngineFixture.h"

#include <cmath>

struct CounterFrame {
    int track = -1;
    qint64 frame = -1;
};

class CounterFixture : public EngineFixture {
public:
    // The (left, right) samples of `frame` of `track`.
    static std::pair<double, double> sample(int track, qint64 frame) {
        return {double(frame % 16384) / 32768, double(256 * track + frame / 16384) / 32768};
    }

protected:
    // `frames` counter frames of `track` in memory, exactly as the decoder reads them from makeCounter's file.
    static std::vector<float> counter(int track, qint64 frames) {
        std::vector<float> out(size_t(2 * frames));
        for (qint64 k = 0; k < frames; ++k) {
            const auto [l, r] = sample(track, k);
            out[size_t(2 * k)] = float(l);
            out[size_t(2 * k + 1)] = float(r);
        }
        return out;
    }
    // A session of one in-memory counter track.
    static std::shared_ptr<TrackSession> counterSession(int track, qint64 frames, int rate) {
        return memory(track, {"mix"}, {counter(track, frames)}, rate);
    }

    // A stereo WAV of `frames` frames at `rate`: left = (frame mod 16384) / 32768, right = (256 x track +
    // frame / 16384) / 32768; both stay below 0.5, clear of the limiter.
    QString makeCounter(int track, qint64 frames, int rate) {
        const QString path = tmp.filePath(QStringLiteral("counter-%1-%2.wav").arg(track).arg(rate));
        QProcess p;
        p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                           QStringLiteral("aevalsrc=exprs=mod(n\\,16384)/32768|(%1+floor(n/16384))/32768:s=%2")
                               .arg(256 * track)
                               .arg(rate),
                           "-af", QStringLiteral("atrim=end_sample=%1").arg(frames), "-c:a", "pcm_s16le", path});
        EXPECT_TRUE(p.waitForFinished(testutil::kHangMs));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return path;
    }

    static CounterFrame decode(const float *f) {
        const double l = double(f[0]) * 32768, r = double(f[1]) * 32768;
        const qint64 li = std::llround(l), ri = std::llround(r);
        if (std::fabs(l - double(li)) > 1e-3 || std::fabs(r - double(ri)) > 1e-3 || li < 0 || ri < 0 || li >= 16384)
            return {};
        return {int(ri / 256), (ri % 256) * 16384 + li};
    }

    // Checks that `out` from output frame `at` on is `track` frames `from` ... `from + count - 1` exactly.
    static ::testing::AssertionResult runOf(const std::vector<float> &out, qint64 at, int track, qint64 from,
                                            qint64 count) {
        if (qint64(out.size()) < 2 * (at + count))
            return ::testing::AssertionFailure() << "only " << out.size() / 2 << " frames, wanted " << at + count;
        for (qint64 k = 0; k < count; ++k) {
            const CounterFrame c = decode(out.data() + 2 * (at + k));
            if (c.track != track || c.frame != from + k)
                return ::testing::AssertionFailure()
                       << "output frame " << at + k << " is track " << c.track << " frame " << c.frame
                       << ", wanted track " << track << " frame " << from + k;
        }
        return ::testing::AssertionSuccess();
    }

    // Where a fade out of `track` (played from its start) begins: the frame before the first output frame
    // that is not `track`'s own (a fade's first frame is the outgoing frame alone: cos 0 = 1, sin 0 = 0).
    static qint64 fadeStart(const std::vector<float> &out, int track) {
        for (qint64 k = 0; 2 * k < qint64(out.size()); ++k) {
            const CounterFrame c = decode(out.data() + 2 * k);
            if (c.track != track || c.frame != k)
                return k - 1;
        }
        return qint64(out.size()) / 2;
    }

    // Pulls in pieces until `frames` frames carrying audio have arrived, waking the engine and running the
    // listener's events; `onPiece` sees the frames supplied so far after each piece.
    std::vector<float> pullCounting(qint64 frames, const std::function<void(qint64)> &onPiece = {}, qint64 piece = 512,
                                    int timeoutMs = testutil::kHangMs) {
        std::vector<float> got;
        got.reserve(size_t(2 * frames));
        std::vector<float> buf(size_t(2 * piece));
        QDeadlineTimer deadline(timeoutMs);
        while (qint64(got.size()) < 2 * frames && !deadline.hasExpired()) {
            const qint64 want = std::min<qint64>(piece, frames - qint64(got.size()) / 2);
            const qint64 n = output->pull(buf.data(), want);
            got.insert(got.end(), buf.begin(), buf.begin() + 2 * n);
            engine->wake();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (onPiece)
                onPiece(qint64(got.size()) / 2);
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got;
    }
};
