#pragma once
// Decodes one audio file (one stem, or a track's own file as "mix") on a thread of its own
// ("stem-<name>") into a FloatRing as interleaved stereo floats at the file's own rate, following the
// engine's seeks by generation numbers so that every stem of a track restarts at the same frame.
// Control and accessors from any thread (the player starts it, the engine seeks and releases it).
#include "Engine/FloatRing.h"

#include <QString>
#include <chrono>
#include <climits>
#include <exception>
#include <memory>
#include <optional>

class ResourceDataSource;

class StemDecoder {
public:
    // readyGen after a failure: a failed stem never holds the session back.
    static constexpr int failedGen = INT_MAX;

    StemDecoder(const QString &name, std::shared_ptr<ResourceDataSource> source, qint64 ringFrames,
                const QString &hint);
    // Releases; the thread finishes on its own (it never makes the destroying thread wait).
    ~StemDecoder();
    StemDecoder(const StemDecoder &) = delete;
    StemDecoder &operator=(const StemDecoder &) = delete;

    // The audio file type of a file-name extension or format hint (lower-cased); 0 for none.
    static quint32 fileType(const QString &hint);

    // Decoding threads and released sources' closes outlive their handles until done. Whoever tears
    // down what they read from (the media cache) waits here first; true when none is left. Any thread.
    static bool waitForAllThreads(std::chrono::milliseconds timeout);
    // Until every source released so far is closed (their cache entries let go); true when done. Any
    // thread.
    static bool waitForReleasedSources(std::chrono::milliseconds timeout);

    // length x 1,000,000 / rate; 0 without a length, saturated where a header claims too much.
    static qint64 durationUsFor(qint64 frames, int rate);

    // Starts the thread, decoding generation `gen` from `frame`. Called once.
    void start(int gen, qint64 frame);
    // Empties the ring and refills it from `frame` as generation `gen`.
    void seek(int gen, qint64 frame);
    // Ends every wait at once; the thread then ends and closes the source (running its release) on its
    // way out, so the caller (the mixer thread) neither writes files nor allocates. A thread stuck in a
    // read, or none at all, has the close run on a worker instead. Once; later calls do nothing.
    void release();

    // True once the format is known, or the thread ended without learning it.
    bool isPrepared() const;
    bool waitPrepared(std::chrono::milliseconds timeout) const;
    // True once the thread has ended (failed or released).
    bool waitEnded(std::chrono::milliseconds timeout) const;

    const QString &name() const;
    FloatRing &ring();
    quint32 typeHint() const;
    int sampleRate() const;
    qint64 durationUs() const;
    // The generation whose audio the ring holds; -1 before the first chunk, failedGen after a failure.
    int readyGen() const;
    bool failed() const;
    // The listener-facing text of the failure (empty without one).
    QString errorMessage() const;
    std::exception_ptr error() const;

    struct State; // shared with the decoding thread, which outlives this handle when it must

private:
    std::shared_ptr<State> s_;
};
