#pragma once
// What the mixer reads one stem from: a ring of interleaved stereo floats at the source's own rate,
// which generation of seek the ring holds, failure, and the controls the mixer uses (seek, release).
// Implemented by the decoder of a file (StemDecoder) and by an in-memory source (BufferSource). Any thread.
#include "Engine/FloatRing.h"

#include <QString>
#include <climits>

class StemSource {
public:
    // readyGen after a failure: a failed stem never holds the session back.
    static constexpr int failedGen = INT_MAX;
    // What a source's ring keeps of the audio the mixer has taken, so that the mixer can take it again
    // and mix it anew when the listener changes the mix: more than the mixer's deepest lead, 1.2 s.
    static constexpr qint64 kRereadFrames = 65536;

    virtual ~StemSource() = default;

    virtual FloatRing &ring() = 0;
    // The generation whose audio the ring holds; -1 before the first chunk, failedGen after a failure.
    virtual int readyGen() const = 0;
    virtual bool failed() const = 0;
    // The listener-facing text of the failure (empty without one).
    virtual QString errorMessage() const = 0;
    virtual int sampleRate() const = 0;
    virtual qint64 durationUs() const = 0;

    // Empties the ring and refills it from `frame` as generation `gen`. Allocation-free: the mixer calls it.
    virtual void seek(int gen, qint64 frame) = 0;
    // Lets go of what the source reads from; later calls do nothing. Allocation-free: the mixer calls it.
    virtual void release() = 0;
};
