// Time to first sound: from playTracks to the first non-silent frame pulled from a manual output (pulled at
// real time in 1 ms periods: a device's longer period adds its own phase, which is not ours to measure and
// would blur the figure by more than the reference takes), six stems, 20 runs after a first one shown
// apart, p50 and p95. Cached: every stem file complete in the media cache. Loopback: the stem server (already online) serves at 50 Mbit/s with
// 20 ms per request.
// References of the same run: FFmpeg opening and decoding the first 8192 frames of the six files in
// parallel from plain files, and for loopback the same after fetching their first 512 KiB in parallel.
// Each case runs on the machine as it is (/0) and again beside one busy thread per processor (/1), which the
// benchmark starts before the first play and stops after the last reference.
#include "BenchMain.h"
#include "Cache/CachedResource.h"
#include "Cache/MediaCache.h"
#include "Core/AppActivity.h"
#include "Core/Http.h"
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "CpuHog.h"
#include "Downloads/CacheKeys.h"
#include "EQ/EqController.h"
#include "Engine/DecoderPool.h"
#include "Engine/ManualAudioOutput.h"
#include "Engine/StemEngine.h"
#include "Platform/AudioSession.h"
#include "Playback/PlaybackManager.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"
#include "support/FakeStemServer.h"
#include "support/TestUtil.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr int runs = 20;
constexpr int stemCount = 6;
constexpr qint64 bytesPerSec = 50'000'000 / 8;
constexpr int perRequestMs = 20;
const char *const stemNames[stemCount] = {"vocals", "drums", "bass", "guitar", "piano", "other"};

// Decodes the first 8192 frames of `path` in process; false on any failure.
bool decodeHead(const QByteArray &path) {
    AVFormatContext *fmt = nullptr;
    if (avformat_open_input(&fmt, path.constData(), nullptr, nullptr) < 0)
        return false;
    bool ok = false;
    AVCodecContext *ctx = nullptr;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    const int stream = avformat_find_stream_info(fmt, nullptr) >= 0
                           ? av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0)
                           : -1;
    if (stream >= 0) {
        const AVCodec *codec = avcodec_find_decoder(fmt->streams[stream]->codecpar->codec_id);
        ctx = avcodec_alloc_context3(codec);
        if (codec && avcodec_parameters_to_context(ctx, fmt->streams[stream]->codecpar) >= 0 &&
            avcodec_open2(ctx, codec, nullptr) >= 0) {
            qint64 frames = 0;
            while (frames < 8192 && av_read_frame(fmt, pkt) >= 0) {
                if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0)
                    while (avcodec_receive_frame(ctx, frame) >= 0)
                        frames += frame->nb_samples;
                av_packet_unref(pkt);
            }
            ok = frames >= 8192;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fmt);
    return ok;
}

// The first `bytes` of `url` with a blocking socket (no event loop on this thread).
QByteArray fetchHead(const QUrl &url, qint64 bytes) {
    QTcpSocket s;
    s.connectToHost(url.host(), quint16(url.port()));
    if (!s.waitForConnected(5000))
        return {};
    s.write("GET " + url.path(QUrl::FullyEncoded).toUtf8() + "?" + url.query(QUrl::FullyEncoded).toUtf8() +
            " HTTP/1.1\r\nHost: " + url.host().toUtf8() + "\r\nRange: bytes=0-" + QByteArray::number(bytes - 1) +
            "\r\nConnection: close\r\n\r\n");
    // The peer may keep the connection open: the body ends at its Content-Length.
    QByteArray got;
    qsizetype body = -1;
    qint64 length = -1;
    while (body < 0 || length < 0 || got.size() - body - 4 < length) {
        if (!s.bytesAvailable() && !s.waitForReadyRead(5000))
            break;
        got += s.readAll();
        if (body < 0 && (body = got.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = got.toLower().indexOf("content-length:");
            if (at >= 0 && at < body)
                length = got.mid(at + 15, got.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
        }
    }
    return body < 0 ? QByteArray() : got.mid(body + 4);
}

struct Bench {
    QTemporaryDir tmp;
    MemorySecretStore secrets;
    AudioSession session;
    FakeStemServer stemFake;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Http> http;
    std::unique_ptr<MediaCache> cache;
    std::unique_ptr<DecoderPool> pool;
    std::unique_ptr<PlexClient> plex;
    std::unique_ptr<StemServer> stems;
    std::unique_ptr<EqController> eq;
    std::unique_ptr<PlaybackManager> pm;
    ManualAudioOutput *output = nullptr;
    QStringList files;
    QJsonArray index;
    bool throttled = false;

    Bench() {
        AppActivity::setPhone(false);
        AppActivity::setCar(false);
        settings = std::make_unique<Settings>(tmp.filePath("prefs"), &secrets);
        settings->setStemUrl(stemFake.address());
        http = std::make_unique<Http>(6, 30, tmp.filePath("http"));
        cache = std::make_unique<MediaCache>(tmp.filePath("media"), nullptr, [] { return qint64(1) << 40; });
        pool = std::make_unique<DecoderPool>();
        // Music-like stems: tones and a little noise, so FLAC compresses as it does on real ones.
        for (int i = 0; i < stemCount; ++i) {
            const QString path = tmp.filePath(QStringLiteral("%1.flac").arg(stemNames[i]));
            QProcess p;
            p.start("ffmpeg",
                    {"-v", "error", "-y", "-f", "lavfi", "-i",
                     QStringLiteral(
                         "aevalsrc='0.2*sin(2*PI*%1*t)+0.04*random(0)|0.2*sin(2*PI*%2*t)+0.04*random(1)':s=44100:d=20")
                         .arg(110 * (i + 1))
                         .arg(130 * (i + 1)),
                     path});
            p.waitForFinished(-1);
            files << path;
        }
        // Every file request: 20 ms first, then 50 Mbit/s when throttled.
        stemFake.peer().route("GET", "/file/*", [this](const FakeRequest &q) {
            FakeResponse r;
            r.file = files.value(int(std::find(std::begin(stemNames), std::end(stemNames),
                                               q.path.section(u'/', -1).section(u'.', 0, 0).toStdString()) -
                                     std::begin(stemNames)));
            if (throttled) {
                r.delayMs = perRequestMs;
                r.throttleBytesPerSec = bytesPerSec;
            }
            return r;
        });
        plex = std::make_unique<PlexClient>(http.get(), settings.get());
        stems = std::make_unique<StemServer>(http.get(), settings.get(), tmp.path());
        eq = std::make_unique<EqController>(tmp.path(), &session);
        pm = std::make_unique<PlaybackManager>(
            settings.get(), plex.get(), stems.get(), cache.get(), pool.get(), eq.get(), tmp.path(),
            [this](std::weak_ptr<StemEngineListener> listener) {
                output = new ManualAudioOutput;
                return std::make_unique<StemEngine>(std::move(listener), std::unique_ptr<AudioOutput>(output));
            },
            &session);
    }
    ~Bench() {
        pm.reset();
        testutil::spinUntil([&] { return pool->waitIdle(std::chrono::milliseconds(5)); }, 20000);
    }

    // A song whose six stems are the generated files under a key of its own.
    Track song(const QString &name) {
        const QString key = QStringLiteral("Bench/") + name;
        QJsonArray list;
        for (int i = 0; i < stemCount; ++i)
            list.append(QJsonObject{{"name", stemNames[i]},
                                    {"file", QString(QString::fromLatin1(stemNames[i]) + ".flac")},
                                    {"size", QFileInfo(files[i]).size()}});
        index.append(QJsonObject{{"key", key}, {"source", QString(key + ".flac")}, {"stems", list}});
        Track t;
        t.ratingKey = name;
        t.title = name;
        t.durationMs = 20000;
        t.stemKey = key;
        return t;
    }
    void publishIndex() {
        stemFake.setIndex(QJsonDocument(QJsonObject{{"version", 2}, {"tracks", index}}).toJson(QJsonDocument::Compact));
        testutil::await(stems->refresh(true));
    }

    // Milliseconds from playTracks to the first pulled frame that is not silent. The pulls come from a precise
    // timer and this thread sleeps between them, as the program's GUI thread does while a device pulls: a
    // polling loop here would take a processor from the decoders.
    double firstSound(const Track &t) {
        QElapsedTimer clock;
        std::vector<float> buf(2 * 44);
        QEventLoop loop;
        QTimer period;
        period.setTimerType(Qt::PreciseTimer);
        period.setInterval(1);
        bool done = false;
        const auto pull = [&] {
            output->pull(buf.data(), 44);
            done = std::any_of(buf.begin(), buf.end(), [](float x) { return std::fabs(x) > 1e-6f; }) ||
                   clock.elapsed() > 20000;
            if (done)
                loop.quit();
        };
        QObject::connect(&period, &QTimer::timeout, &loop, pull);
        clock.start();
        pm->playTracks({t});
        period.start();
        pull();
        if (!done)
            loop.exec();
        const double ms = std::min(20000.0, double(clock.nsecsElapsed()) / 1e6);
        pm->stop();
        testutil::spinFor(50);
        return ms;
    }

    // The six files opened and decoded in parallel, from `paths`; milliseconds.
    static double decodeAll(const QStringList &paths) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> threads;
        for (const QString &p : paths)
            threads.emplace_back([path = QFile::encodeName(p)] { decodeHead(path); });
        for (auto &t : threads)
            t.join();
        return double(clock.nsecsElapsed()) / 1e6;
    }
    // The first 512 KiB of each file fetched in parallel from the stem server, then decoded; milliseconds.
    double fetchAndDecodeAll(int run) {
        QElapsedTimer clock;
        clock.start();
        std::vector<std::thread> threads;
        QStringList heads;
        for (int i = 0; i < stemCount; ++i)
            heads << tmp.filePath(QStringLiteral("head-%1-%2.flac").arg(run).arg(i));
        for (int i = 0; i < stemCount; ++i)
            threads.emplace_back([this, i, path = heads[i]] {
                const QByteArray bytes =
                    fetchHead(stemFake.peer().url(QStringLiteral("/file/Ref/%1.flac").arg(stemNames[i])), 512 * 1024);
                QFile f(path);
                if (f.open(QIODevice::WriteOnly))
                    f.write(bytes);
                f.close();
                decodeHead(QFile::encodeName(path));
            });
        for (auto &t : threads)
            t.join();
        return double(clock.nsecsElapsed()) / 1e6;
    }
};

void report(benchmark::State &state, const std::vector<double> &ours, const std::vector<double> &ref) {
    state.counters["p50_ms"] = percentile(ours, 0.5);
    state.counters["p95_ms"] = percentile(ours, 0.95);
    state.counters["ref_p50_ms"] = percentile(ref, 0.5);
    state.counters["ref_p95_ms"] = percentile(ref, 0.95);
    state.counters["ratio_p50"] = percentile(ours, 0.5) / percentile(ref, 0.5);
    state.counters["ratio_p95"] = percentile(ours, 0.95) / percentile(ref, 0.95);
}

void BM_FirstSoundCached(benchmark::State &state) {
    for (auto _ : state) {
        Bench b;
        const Track t = b.song(QStringLiteral("cached"));
        b.publishIndex();
        const auto entry = b.stems->find(t);
        const StemQuality q = b.stems->effectiveQuality(b.settings->stemQuality());
        for (const StemFile &f : entry->stems) {
            auto res =
                b.cache->acquire(CacheKeys::stem(*entry, f, q), [u = b.stems->fileUrl(*entry, f, q)] { return u; });
            res->downloadAll({}, [] { return false; });
            b.cache->release(res);
        }
        bench::CpuHog hog(state.range(0) ? bench::usableCores() : 0);
        state.counters["busy_threads"] = hog.threads();
        // The process's first play loads code and touches fresh memory on both sides: shown apart.
        state.counters["cold_ms"] = b.firstSound(t);
        Bench::decodeAll(b.files);
        std::vector<double> ours, ref;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(b.firstSound(t));
            ref.push_back(Bench::decodeAll(b.files));
        }
        state.SetIterationTime(percentile(ours, 0.5) / 1000);
        report(state, ours, ref);
    }
}

void BM_FirstSoundLoopback(benchmark::State &state) {
    for (auto _ : state) {
        Bench b;
        QList<Track> songs;
        for (int i = 0; i <= runs; ++i)
            songs << b.song(QStringLiteral("song%1").arg(i));
        b.publishIndex(); // online before the first run: the status wait is not measured
        b.throttled = true;
        bench::CpuHog hog(state.range(0) ? bench::usableCores() : 0);
        state.counters["busy_threads"] = hog.threads();
        state.counters["cold_ms"] = b.firstSound(songs[runs]);
        b.fetchAndDecodeAll(runs);
        std::vector<double> ours, ref;
        for (int i = 0; i < runs; ++i) {
            ours.push_back(b.firstSound(songs[i]));
            ref.push_back(b.fetchAndDecodeAll(i));
        }
        state.SetIterationTime(percentile(ours, 0.5) / 1000);
        report(state, ours, ref);
    }
}

} // namespace

BENCHMARK(BM_FirstSoundCached)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSoundLoopback)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

QUAVORA_BENCHMARK_MAIN()
