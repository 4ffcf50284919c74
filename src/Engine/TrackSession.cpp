/*
 * Keeps a track's stems in step through a generation number: seek() raises gen and passes it to
 * every source, and ready() and finished() believe a ring only once its source reports that
 * generation. Failed sources are passed over in both checks, so one broken stem does not hold back
 * the others; firstFailed() is how it is noticed.
 */
#include "Engine/TrackSession.h"

#include "Engine/FrameMath.h"
#include "Engine/StemSource.h"

#include <algorithm>
#include <limits>

// The vectors are sized from this->sources because the parameter of the same name has already been
// moved from.
TrackSession::TrackSession(qint64 token, QStringList names, std::vector<std::shared_ptr<StemSource>> sources)
    : token(token), names(std::move(names)), sources(std::move(sources)), target(this->sources.size(), 1.f),
      current(this->sources.size(), 1.f), dry(this->sources.size(), 0) {}

TrackSession::~TrackSession() { releaseSources(); }

int TrackSession::sampleRate() const { return sources.empty() ? 0 : sources.front()->sampleRate(); }

qint64 TrackSession::durationFrames() const {
    if (sources.empty())
        return 0;
    qint64 us = 0;
    for (const auto &d : sources)
        us = std::max(us, d->durationUs());
    return FrameMath::mulDiv(us, sampleRate(), 1'000'000);
}

bool TrackSession::trusts(const StemSource &d) const {
    const int g = d.readyGen();
    return g == gen || g == StemSource::failedGen;
}

bool TrackSession::ready(qint64 minFrames) const {
    for (const auto &d : sources) {
        if (d->failed())
            continue;
        if (!trusts(*d))
            return false;
        const FloatRing::Status st = d->ring().status();
        // An ended stream is ready with any amount queued; a tail shorter than minFrames would
        // otherwise never qualify.
        if (!st.endOfStream && st.queuedFrames < minFrames)
            return false;
    }
    return true;
}

bool TrackSession::finished() const {
    for (const auto &d : sources) {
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
    for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i]->failed())
            return int(i);
    return -1;
}

void TrackSession::seek(qint64 frame) {
    // Raised before the sources are told, so what they reported for the old position stops
    // counting at once.
    ++gen;
    framePos = frame;
    std::fill(dry.begin(), dry.end(), 0);
    for (const auto &d : sources)
        d->seek(gen, frame);
}

void TrackSession::releaseSources() {
    for (const auto &d : sources)
        d->release();
}
