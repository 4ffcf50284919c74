/*
 * Construction does the slow work once: for each stem it runs ffmpeg, puts the resulting file on
 * the peer and downloads it through the cache. Sessions made afterwards acquire the same entries
 * by key and decode them on one shared pool. The names "s0" to "s5" tie a session's stems to their
 * gains in the mix. A session keeps pointers into this struct, so it must be gone before the
 * struct is.
 */
#pragma once
// Six generated FLAC stems (pink noise, 44.1 kHz stereo) served by a fake peer and fully cached, and the
// track sessions that decode them: what the engine benchmarks play. GUI thread (the cache and the peer).
#include "Cache/MediaCache.h"
#include "Dsp/EqFilter.h"
#include "Dsp/EqParams.h"
#include "Engine/DecoderPool.h"
#include "Engine/ResourceDataSource.h"
#include "Engine/StemDecoder.h"
#include "Engine/TrackSession.h"
#include "support/FakePeer.h"

#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace bench {

struct SixStems {
    static constexpr int kRate = 44100;
    static constexpr int kStems = 6;
    static constexpr float kWeights[kStems] = {1.2f, 0.8f, 1.0f, 0.6f, 1.5f, 0.9f};
    static constexpr float kBands[10] = {3, 2, 1, 0.5f, -1, -2, 1.5f, 2.5f, -3, 1};
    struct Param {
        float freq, gain, q;
    };
    static constexpr Param kParams[4] = {{80, -4, 0.9f}, {450, 2.5f, 2.0f}, {3200, -3, 4.0f}, {11000, 3.5f, 0.7f}};

    // Declared first and so destroyed last: the stem files and the cache's directory lie in it.
    QTemporaryDir tmp;
    FakePeer peer;
    std::unique_ptr<MediaCache> cache;
    DecoderPool pool; // after the cache: its decoders read from it
    QStringList files;
    // The constructor's own acquisitions, kept apart from those that sessions release.
    std::vector<std::shared_ptr<CachedResource>> held;

    explicit SixStems(int seconds) {
        cache = std::make_unique<MediaCache>(tmp.filePath("media"), nullptr, [] { return qint64(1) << 40; });
        for (int i = 0; i < kStems; ++i) {
            const QString f = tmp.filePath(QStringLiteral("stem%1.flac").arg(i));
            QProcess p;
            // The seed is i + 1, so the stems differ from each other but repeat from run to run;
            // "-ac 2" makes two channels of the mono source.
            p.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                               QStringLiteral("anoisesrc=color=pink:amplitude=0.08:seed=%1:sample_rate=%2:duration=%3")
                                   .arg(i + 1)
                                   .arg(kRate)
                                   .arg(seconds),
                               "-ac", "2", f});
            // No time limit: the file must be complete before the peer serves it.
            p.waitForFinished(-1);
            files << f;
            peer.serveFile(QStringLiteral("/stem%1").arg(i), f);
            // Fully cached up front: the comparison is about decoding and mixing, not the network.
            auto r = resource(i);
            r->downloadAll({}, [] { return false; });
            held.push_back(r);
        }
    }
    std::shared_ptr<CachedResource> resource(int i) {
        const QUrl url = peer.url(QStringLiteral("/stem%1").arg(i));
        // The key depends on the stem number alone, so every call for stem i names the same cache
        // entry.
        return cache->acquire(QStringLiteral("bench|%1").arg(i), [url]() -> std::optional<QUrl> { return url; });
    }
    std::shared_ptr<TrackSession> session(qint64 token) {
        std::vector<std::shared_ptr<StemSource>> ds;
        QStringList names;
        for (int i = 0; i < kStems; ++i) {
            auto r = resource(i);
            MediaCache *c = cache.get();
            // The callback pairs the acquire above with its release, and its copy of r keeps the
            // resource alive until then.
            auto src = std::make_shared<ResourceDataSource>(r, [c, r] { c->release(r); });
            auto d = std::make_shared<StemDecoder>(pool, QStringLiteral("s%1").arg(i), src, 144000, "flac");
            d->start(0, 0);
            ds.push_back(std::move(d));
            names << QStringLiteral("s%1").arg(i);
        }
        // Waiting starts only after every decoder has been started, so their preparation can
        // overlap; each wait has its own 30 s limit. The cast holds because the loop above puts
        // only StemDecoders in ds.
        for (auto &d : ds)
            static_cast<StemDecoder &>(*d).waitPrepared(std::chrono::seconds(30));
        return std::make_shared<TrackSession>(token, names, std::move(ds));
    }
    static EqParams eq() {
        EqParams p;
        p.filters = EqFilter::graphic(QList<float>(std::begin(kBands), std::end(kBands)));
        for (int i = 0; i < 4; ++i) {
            EqFilter f;
            f.id = QStringLiteral("p%1").arg(i);
            f.freq = kParams[i].freq;
            f.gain = kParams[i].gain;
            f.q = kParams[i].q;
            p.filters << f;
        }
        p.preampDb = -3;
        return p;
    }
    static QHash<QString, float> mix() {
        QHash<QString, float> m;
        for (int i = 0; i < kStems; ++i)
            m.insert(QStringLiteral("s%1").arg(i), kWeights[i]);
        return m;
    }
};

} // namespace bench
