#pragma once
// The arithmetic of crossfades between two tracks: equal-power gain curves and when a fade may begin.
// Pure functions over caller-owned buffers and values; never allocate. Any thread (the mixer uses them).
#include <QtGlobal>

namespace Crossfade {

// No fade is shorter than this, however short the length asked for.
inline constexpr qint64 kMinFrames = 1024;
// Frames every stem of the incoming track must hold before it is faded in.
inline constexpr qint64 kBufferedFrames = 8192;

// Fills env[0..n) with the gains of fade frames done ... done + n - 1 out of `len`: cos (outgoing) or
// sin (incoming) of the fade's progress times pi/2, held at the end once the fade is complete. For any
// frame, outgoing squared plus incoming squared is 1 (equal power).
void envelope(float *env, int n, qint64 done, qint64 len, bool incoming);

// What the mixer knows when it considers starting a fade before a chunk.
struct Start {
    int fadeMs = 0; // fade asked for the queued track, 0 for none
    bool nextQueued = false;
    bool sameRate = false;   // both tracks' first stems report one sample rate
    bool nextFailed = false; // a stem of the queued track failed
    qint64 duration = 0;     // the current track's length in frames
    int rate = 0;            // the current track's frames per second
    qint64 framePos = 0;     // the current track's next frame to mix
    bool currentFinished = false;
    bool nextBuffered = false; // the queued track holds kBufferedFrames per stem, or has ended
};

// The fade length in frames to begin now, or 0 when no fade begins. A fade starts once the current track
// is within the asked length of its end; it lasts what is left of the track, but at least kMinFrames.
qint64 startLength(const Start &s);

}
