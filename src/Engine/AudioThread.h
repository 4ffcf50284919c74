#pragma once
// Start-of-thread setup shared by the mixer, decoder and output threads. Call on the thread itself.
#include <QString>

namespace AudioThread {

// Flush-to-zero and denormals-are-zero: denormal floats make filters on silence ~100x slower.
void flushDenormals();

// Names the calling thread (cut to the platform's 15 bytes on a character boundary).
void setName(const QString &name);

// Both of the above.
inline void begin(const QString &name) {
    flushDenormals();
    setName(name);
}

// Whether the calling thread flushes denormals (for tests).
bool denormalsFlushed();

// The calling thread's name as the platform stores it.
QString currentName();

} // namespace AudioThread
