#pragma once
// Decodes one audio file (one stem, or a track's own file as "mix") on a thread of the decoder pool
// ("stem-<name>") into a FloatRing as interleaved stereo floats at the file's own rate, following the
// engine's seeks by generation numbers so that every stem of a track restarts at the same frame.
// Control and accessors from any thread (the player starts it, the engine seeks and releases it).
#include "Engine/StemSource.h"

#include <QString>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

class DecoderPool;
class ResourceDataSource;

class StemDecoder : public StemSource {
public:
    // Until the mixer has taken half of it (after the start or a seek), a decoder fills only this much of its
    // ring: the stems of a track opening together, and the mixer priming the output, get the processors
    // for what the first sound needs; the deep rings fill once it plays. Twice the engine's start threshold.
    static constexpr qint64 kFirstFillFrames = 8192;

    // The thread runs in `pool`, which outlives every decoder made with it.
    StemDecoder(DecoderPool &pool, const QString &name, std::shared_ptr<ResourceDataSource> source, qint64 ringFrames,
                const QString &hint);
    // Releases; the thread finishes on its own (it never makes the destroying thread wait).
    ~StemDecoder() override;
    StemDecoder(const StemDecoder &) = delete;
    StemDecoder &operator=(const StemDecoder &) = delete;

    // The audio file type of a file-name extension or format hint (lower-cased); 0 for none.
    static quint32 fileType(const QString &hint);

    // length x 1,000,000 / rate; 0 without a length, saturated where a header claims too much.
    static qint64 durationUsFor(qint64 frames, int rate);

    // The longest the thread sleeps, on a full ring or at the end of the stream, before it looks again on
    // its own (100 ms at the end, 250 ms on the ring). Before start(); tests lengthen it to show that
    // release() and seek() wake the thread.
    void setWaitSlice(std::chrono::milliseconds slice);
    // Starts the thread, decoding generation `gen` from `frame`. Called once.
    void start(int gen, qint64 frame);
    // Empties the ring and refills it from `frame` as generation `gen`.
    void seek(int gen, qint64 frame) override;
    // Ends every wait at once; the thread then ends and closes the source (running its release) on its
    // way out, so the caller (the mixer thread) neither writes files nor allocates. A thread stuck in a
    // read, or none at all, has the close run on a worker instead. Once; later calls do nothing.
    void release() override;

    // True once the format is known, or the thread ended without learning it.
    bool isPrepared() const;
    bool waitPrepared(std::chrono::milliseconds timeout) const;
    // True once the thread has ended (failed or released).
    bool waitEnded(std::chrono::milliseconds timeout) const;

    const QString &name() const;
    FloatRing &ring() override;
    quint32 typeHint() const;
    int sampleRate() const override;
    qint64 durationUs() const override;
    int readyGen() const override;
    bool failed() const override;
    QString errorMessage() const override;
    std::exception_ptr error() const;

    struct State; // shared with the decoding thread, which outlives this handle when it must

private:
    std::shared_ptr<State> s_;
};
