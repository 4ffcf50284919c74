#pragma once
// Start-of-thread setup of the mixer, decoder and output threads. Call on the thread itself.
#include "Engine/MixKernels.h"

#include <QString>

namespace AudioThread {

// Names the calling thread (cut to the platform's 15 bytes on a character boundary).
void setName(const QString &name);

// Names the thread and makes it flush denormals to zero (they make filters on silence ~100x slower).
inline void begin(const QString &name) {
    MixKernels::enableFlushToZero();
    setName(name);
}

// Asks the system's real-time broker (rtkit, over the system D-Bus) to schedule the calling thread
// round-robin real-time, so output keeps flowing when the machine is busy. Waits at most `timeoutMs` for
// the answer; false when there is no broker or it refuses (the thread then runs as before).
bool requestRealtime(int timeoutMs = 500);

// Whether the calling thread flushes denormals (for tests).
bool denormalsFlushed();

// The calling thread's name as the platform stores it.
QString currentName();

} // namespace AudioThread
