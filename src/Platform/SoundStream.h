#pragma once
// One playback stream on the sound server (PulseAudio, or PipeWire through its PulseAudio protocol),
// written from a thread the stream owns ("audio-out"), which asks for real-time priority before any audio
// flows and takes the best niceness allowed when that is refused. The server's buffer starts short, so
// that a mix change is heard at once, grows after each underrun the server reports, as sound servers
// do with their own devices, and shrinks back in steps after a while of clean playing (StreamBuffer). Control calls: one thread at a time (the engine thread); they hold the
// stream's thread only for a few library calls. `Render` runs on the stream's thread.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>

class SoundStream {
public:
    // Fills `frames` interleaved stereo float frames at `dst`, all of them (silence where audio is
    // missing). `nowNanos` (uptime) is when they are taken and `latencyNanos` how long the server will
    // play before the first of them is heard.
    using Render = std::function<void(float *dst, qint64 frames, qint64 nowNanos, qint64 latencyNanos)>;

    // What the server's buffer holds at the start, and the most it grows to after underruns. Without
    // real-time priority the writing thread may lose a whole time slice of a busy machine: it starts
    // near where a plain client of the server starts (200 ms), short enough that a mix change taken into
    // the mixer's lead is still heard within a quarter of a second.
    static constexpr int kStartMs = 60;
    static constexpr int kStartUnscheduledMs = 150;
    static constexpr int kMaxMs = 500;

    struct Underruns {
        qint64 count = 0;        // times the server ran out of our audio
        qint64 longestNanos = 0; // the longest silence that followed
    };

    // On `server` (empty: the session's own); connects at the first open(). `clock` (uptime nanoseconds;
    // empty: the real one) times the buffer's clean runs, so that tests need not play for minutes.
    explicit SoundStream(const QByteArray &server = {}, std::function<qint64()> clock = {});
    ~SoundStream();
    SoundStream(const SoundStream &) = delete;
    SoundStream &operator=(const SoundStream &) = delete;

    // Whether the server answers and has a default output (a quick connection of its own). Any thread.
    static bool serverHasOutput(const QByteArray &server = {});

    // Whether the stream's thread runs with real-time priority. Any thread.
    bool realtime() const { return realtime_; }

    // Connects (again, after a loss) and makes a corked stream at `rate` on the default output. False with
    // the reason when the server does not answer or refuses the stream.
    bool open(int rate, Render render, QString *why = nullptr);
    void close();
    bool isOpen() const;
    // Starts or resumes the stream: hands the server what it asks for, then uncorks. False when the stream
    // or its connection failed since it was opened.
    bool play(QString *why = nullptr);
    // Corks the stream; what the server holds plays on at the next play().
    void pause();
    // Drops what the server holds and has not played (audio made before a seek or a new track).
    void drop();
    bool playing() const { return playing_.load(std::memory_order_acquire); }
    // The connection or the stream failed since the last open(). Any thread.
    bool failed() const { return failed_.load(std::memory_order_acquire); }

    // Moves the stream to the server's default output if it is elsewhere (servers that keep a stream where
    // it is when the default changes). Returns at once.
    void followDefault();

    // What the server holds, up to the listener's ears, after the last write. Any thread.
    qint64 latencyNanos() const { return latency_.load(std::memory_order_relaxed); }
    // The size of the server's buffer the stream asks for now (grown after underruns, shrinking back after
    // clean playing). Any thread.
    int bufferMs() const { return bufferMs_.load(std::memory_order_relaxed); }
    // Underruns the server reported since construction. Any thread.
    Underruns underruns() const {
        return {underruns_.load(std::memory_order_relaxed), longestGap_.load(std::memory_order_relaxed)};
    }
    // The output the stream plays to (the sink's name), empty before it is connected.
    QByteArray sinkName() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    bool realtime_ = false;
    std::atomic<bool> playing_{false};
    std::atomic<bool> failed_{false};
    std::atomic<qint64> latency_{0};
    std::atomic<int> bufferMs_{0};
    std::atomic<qint64> underruns_{0};
    std::atomic<qint64> longestGap_{0};
};
