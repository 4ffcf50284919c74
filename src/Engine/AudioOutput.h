#pragma once
// The platform end of the output chain: pulls interleaved stereo floats from an OutputTap at the tap's
// rate. Driven by one thread (the engine thread); the pulling runs on the backend's own thread (device,
// null) or on the caller's (manual).
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

class OutputTap;

class AudioOutput {
public:
    enum class Kind { device, null, manual };

    virtual ~AudioOutput() = default;
    virtual Kind kind() const = 0;

    // Stops pulling and connects `tap` (nullptr detaches). False when no stream can be made at the tap's
    // rate; nothing is connected then.
    virtual bool attach(std::shared_ptr<OutputTap> tap) = 0;
    // Starts or resumes pulling the attached tap. Throws DecodeError when the platform refuses.
    virtual void start() = 0;
    // Stops pulling; the tap keeps what it holds.
    virtual void pause() = 0;
    virtual bool isRunning() const = 0;
    // Audio buffered between the tap and the listener's ears.
    virtual qint64 latencyNanos() const = 0;
    // Whether the thread that pulls runs with real-time priority (an output pulled by its caller: as
    // the caller schedules it). Any thread.
    virtual bool realtime() const { return true; }
    // Whether it pulls on a clock of its own (a device, the null output), so that a late mixer starves it;
    // an output pulled by its caller waits for the mixer instead. Any thread.
    virtual bool clocked() const { return true; }
    // The system's default output may have changed: a device output moves there (and reports the
    // reset) when it did. Returns at once. Any thread.
    virtual void routeChanged() {}
    // The sound server went away under the output: until the owner replaces it, a device output leaves
    // its stream alone and builds no other on the dead connection. Returns at once. Any thread.
    virtual void serverLost() {}

    // Times the sound server ran out of this output's audio (it played silence while the tap may have held
    // plenty), and the longest silence that followed; an output without a server has none. Any thread.
    struct ServerGaps {
        qint64 count = 0;
        qint64 longestNanos = 0;
    };
    virtual ServerGaps serverGaps() const { return {}; }
    // What the sound server's buffer holds for this output now, in milliseconds; 0 without a server. Any
    // thread.
    virtual int bufferMs() const { return 0; }

    // Called on the backend's thread after the output was rebuilt (a new default device, a lost device);
    // the owner restarts pulling when it wants sound. Replacing it waits for a running call to end, so
    // an owner that clears it before it goes away is never called afterwards. Any thread.
    void setOnReset(std::function<void()> f) {
        std::lock_guard g(resetLock_);
        onReset_ = std::move(f);
    }

    // The sound card when the system has one; otherwise the null output, which keeps the clock running.
    static std::unique_ptr<AudioOutput> makeDefault();

protected:
    void notifyReset() {
        std::lock_guard g(resetLock_);
        if (onReset_)
            onReset_();
    }

private:
    std::mutex resetLock_;
    std::function<void()> onReset_;
};
