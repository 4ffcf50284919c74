/*
 * Buffer sizes step up by three halves and down by two thirds in whole milliseconds, while clean
 * time is banked across pauses and starts again from zero at each underrun or shrink.
 */
#include "Platform/StreamBuffer.h"

#include <algorithm>

StreamBuffer::StreamBuffer(int startMs, int maxMs)
    : start_(std::max(1, startMs)), max_(std::max(std::max(1, startMs), maxMs)), ms_(start_) {}

bool StreamBuffer::underrun(qint64 now) {
    clean_ = 0;
    runSince_ = now;
    running_ = true;
    const int grown = std::min(max_, ms_ * 3 / 2);
    if (grown <= ms_)
        return false;
    ms_ = grown;
    return true;
}

bool StreamBuffer::played(qint64 now) {
    if (!running_) {
        runSince_ = now;
        running_ = true;
        return false;
    }
    if (ms_ <= start_ || clean_ + (now - runSince_) < kCleanNanos)
        return false;
    // With a start of 60, 90 shrinks to 60, and 65 would give 43 but stops at 60.
    ms_ = std::max(start_, ms_ * 2 / 3);
    clean_ = 0;
    runSince_ = now;
    return true;
}

void StreamBuffer::paused(qint64 now) {
    if (running_)
        clean_ += std::max<qint64>(0, now - runSince_);
    running_ = false;
}
