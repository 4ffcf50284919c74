#include "Engine/TrackSession.h"

#include "Engine/StemDecoder.h"

#include <algorithm>
#include <limits>

TrackSession::TrackSession(qint64 token, QStringList names, std::vector<std::shared_ptr<StemDecoder>> decoders)
    : token(token), names(std::move(names)), decoders(std::move(decoders)), target(this->decoders.size(), 1.f),
      current(this->decoders.size(), 1.f) {}

TrackSession::~TrackSession() { releaseDecoders(); }

int TrackSession::sampleRate() const { return decoders.empty() ? 0 : decoders.front()->sampleRate(); }

qint64 TrackSession::durationFrames() const {
    if (decoders.empty())
        return 0;
    qint64 us = 0;
    for (const auto &d : decoders)
        us = std::max(us, d->durationUs());
    const __int128 frames = __int128(us) * sampleRate() / 1'000'000;
    return frames > std::numeric_limits<qint64>::max() ? std::numeric_limits<qint64>::max() : qint64(frames);
}

bool TrackSession::trusts(const StemDecoder &d) const {
    const int g = d.readyGen();
    return g == gen || g == std::numeric_limits<int>::max();
}

bool TrackSession::ready(qint64 minFrames) const {
    for (const auto &d : decoders) {
        if (d->failed())
            continue;
        if (!trusts(*d))
            return false;
        const FloatRing::Status st = d->ring().status();
        if (!st.endOfStream && st.queuedFrames < minFrames)
            return false;
    }
    return true;
}

bool TrackSession::finished() const {
    for (const auto &d : decoders) {
        if (d->failed())
            continue;
        if (!trusts(*d))
            return false;
        const FloatRing::Status st = d->ring().status();
        if (!st.endOfStream || st.queuedFrames >= 1)
            return false;
    }
    return true;
}

int TrackSession::firstFailed() const {
    for (size_t i = 0; i < decoders.size(); ++i)
        if (decoders[i]->failed())
            return int(i);
    return -1;
}

void TrackSession::seek(qint64 frame) {
    ++gen;
    framePos = frame;
    for (const auto &d : decoders)
        d->seek(gen, frame);
}

void TrackSession::releaseDecoders() {
    for (const auto &d : decoders)
        d->release();
}
