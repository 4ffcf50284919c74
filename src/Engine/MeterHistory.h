#pragma once
// A short history of per-stem RMS levels per 256-frame block, keyed by track token and frame.
// Written by the engine thread, read by the GUI thread; any thread.
#include "Core/UnfairLock.h"

#include <QtGlobal>
#include <array>

class MeterHistory {
public:
    static constexpr int entries = 1024;
    static constexpr int stemSlots = 8;   // stems per entry; more are never stored
    static constexpr qint64 reach = 8192; // a block answers for frames up to this far after its start

    MeterHistory() = default;
    MeterHistory(const MeterHistory &) = delete;
    MeterHistory &operator=(const MeterHistory &) = delete;

    // Stores the levels of the block starting at `start`; stemSlots past `count` hold 0.
    void add(qint64 token, qint64 start, const float *levels, int count);
    // The levels of the newest block of `token` at or before `frame`; false when none is close enough.
    // Copies min(count, 8) values.
    bool read(qint64 token, qint64 frame, float *out, int count) const;
    void clear();

private:
    mutable UnfairLock lock_;
    std::array<qint64, entries> tokens_{};
    std::array<qint64, entries> starts_{};
    std::array<float, entries * stemSlots> values_{};
    int head_ = 0;
    int count_ = 0;
};
