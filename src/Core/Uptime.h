#pragma once
// Monotonic uptime in nanoseconds: the one clock the audio engine, its output and its decoders share.
// Any thread.
#include <QtGlobal>
#include <time.h>

inline qint64 uptimeNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
