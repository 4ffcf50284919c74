#pragma once
// A bounded ring of interleaved stereo floats: one writer thread, one reader thread (any two threads).
// The lock covers only position arithmetic and copies; the writer sleeps outside it.
#include "Core/UnfairLock.h"

#include <QtGlobal>
#include <chrono>
#include <memory>
#include <semaphore>
#include <vector>

class FloatRing {
public:
    // `rereadFrames`: how much of what the reader has taken the ring keeps, beyond its capacity, for the
    // reader to take again (unread()).
    explicit FloatRing(qint64 capacityFrames, qint64 rereadFrames = 0);
    FloatRing(const FloatRing &) = delete;
    FloatRing &operator=(const FloatRing &) = delete;

    // The longest a writer sleeps before it re-checks space and its abort test.
    static constexpr std::chrono::milliseconds writerSlice{250};
    // Another slice, set before the writer starts (tests lengthen it to show what wakes a writer).
    void setWriterSlice(std::chrono::milliseconds slice) { slice_ = slice; }
    // Until the reader has taken half of `frames` after a reset, the writer fills only `frames` (0: the whole
    // ring). Set before the writer starts.
    void setFirstFill(qint64 frames) { firstFill_ = 2 * std::max<qint64>(0, frames); }

    // Copies all `count` floats, sleeping while there is no room. False when `abort` said stop first.
    // The writer waits until a quarter of the ring is free (or the remainder fits), so it wakes in bursts.
    // While a first fill (if set) holds, it stands for the ring's size.
    template <typename Abort>
    bool write(const float *src, qint64 count, Abort &&abort);
    bool write(const float *src, qint64 count) {
        return write(src, count, [] { return false; });
    }

    // Copies up to `frames` whole frames without waiting; returns the frames copied.
    qint64 read(float *dst, qint64 frames);

    // Reader: puts back up to `frames` of the newest frames it took since the last reset, as far as the
    // ring still keeps them; they are read again next. Returns the frames put back.
    qint64 unread(qint64 frames);
    // Reader: the frames unread() could put back now.
    qint64 rereadableFrames() const;

    // Drops everything queued and clears end of stream; wakes a sleeping writer. The first fill holds again.
    // `clearWriterWaiting`: a seeking decoder also forgets that its writer was asleep.
    void reset(bool clearWriterWaiting = false);

    // Writer: takes back the newest queued frames, all but the oldest `keepFrames`, never a frame the reader
    // has already taken. Returns the frames taken back; the first `savedFrames` of them (as far as there
    // are) are copied to `saved`.
    qint64 unwrite(qint64 keepFrames, float *saved = nullptr, qint64 savedFrames = 0);
    // Writer: takes back the newest `frames` queued frames if at least `leaveFrames` stay queued; the first
    // `savedFrames` of them (as far as there are) are copied to `saved`.
    bool unwriteNewest(qint64 frames, qint64 leaveFrames, float *saved = nullptr, qint64 savedFrames = 0);
    qint64 freeFrames() const;

    void setEndOfStream();
    // Wakes a sleeping writer so it re-checks (release, seek).
    void signal() { notFull_.release(); }

    struct Status {
        qint64 queuedFrames = 0;
        bool endOfStream = false;
    };
    Status status() const;
    qint64 queuedFrames() const { return status().queuedFrames; }
    bool endOfStream() const { return status().endOfStream; }
    qint64 capacityFrames() const { return cap_ / 2; }

private:
    // Under the lock: drops the newest `frames` queued frames, copying the first `savedFrames` of them.
    void dropNewest(qint64 frames, float *saved, qint64 savedFrames);

    // Not zeroed: only written samples are read, and the pages are touched by the writer's thread,
    // not by whoever opens the track.
    std::unique_ptr<float[]> buf_;
    const qint64 cap_;    // in floats: what the writer may queue
    const qint64 reread_; // in floats: kept behind the reader
    const qint64 size_;   // in floats: the buffer, both of these
    qint64 readPos_ = 0;
    qint64 readFloor_ = 0; // the reader's position at the last reset: unread() stops there
    qint64 writePos_ = 0;
    mutable UnfairLock lock_;
    std::counting_semaphore<> notFull_{0};
    bool eos_ = false;
    bool writerWaiting_ = false;
    qint64 takenSinceReset_ = 0; // in floats
    qint64 firstFill_ = 0;       // in floats
    std::chrono::milliseconds slice_ = writerSlice;

    void copyIn(const float *src, qint64 n); // under lock_
    qint64 limit() const;                    // under lock_: the floats the writer may queue now
};

template <typename Abort>
bool FloatRing::write(const float *src, qint64 count, Abort &&abort) {
    qint64 done = 0;
    while (done < count) {
        lock_.lock();
        const qint64 room = limit();
        const qint64 free = room - (writePos_ - readPos_);
        const qint64 remaining = count - done;
        if (free < std::min(room / 4, remaining)) {
            writerWaiting_ = true;
            lock_.unlock();
            if (abort())
                return false;
            (void)notFull_.try_acquire_for(slice_);
            continue;
        }
        lock_.unlock();
        if (abort())
            return false;
        lock_.lock();
        // The reader may have put frames back since: then there is less room, maybe none.
        const qint64 m = std::max<qint64>(0, std::min(remaining, limit() - (writePos_ - readPos_)));
        copyIn(src + done, m);
        done += m;
        lock_.unlock();
    }
    return true;
}
