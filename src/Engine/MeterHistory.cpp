/*
 * Keeps blocks in a circular table that add() overwrites oldest first and read() searches from the
 * newest back, both under one lock.
 */
#include "Engine/MeterHistory.h"

#include <algorithm>

void MeterHistory::add(qint64 token, qint64 start, const float *levels, int count) {
    UnfairGuard g(lock_);
    tokens_[head_] = token;
    starts_[head_] = start;
    for (int k = 0; k < stemSlots; ++k)
        values_[head_ * stemSlots + k] = (levels && k < count) ? levels[k] : 0.0f;
    head_ = (head_ + 1) % entries;
    count_ = std::min(count_ + 1, entries);
}

bool MeterHistory::read(qint64 token, qint64 frame, float *out, int count) const {
    UnfairGuard g(lock_);
    for (int i = 0; i < count_; ++i) {
        // Adding `entries` keeps the index from going negative: with head_ at 0, the newest entry
        // is 1023.
        const int e = (head_ - 1 - i + entries) % entries;
        if (tokens_[e] != token || starts_[e] > frame)
            continue;
        if (__int128(frame) - starts_[e] > reach)
            return false;
        const int n = std::min(std::max(count, 0), stemSlots);
        std::copy_n(values_.begin() + e * stemSlots, n, out);
        return true;
    }
    return false;
}

void MeterHistory::clear() {
    UnfairGuard g(lock_);
    // Resetting the count is enough, since read() looks no further back than count_ entries.
    count_ = 0;
}
