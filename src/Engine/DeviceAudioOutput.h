#pragma once
// The sound card: a QAudioSink in pull mode reading a TapDevice, on the process's one output thread
// ("audio-out") with an event loop. Control calls come from the owner's thread (the engine thread) and
// wait for the output thread; the pull itself never waits for the owner.
#include "Engine/AudioOutput.h"

#include <QAudioDevice>
#include <atomic>
#include <memory>

class QThread;
class QObject;
class QAudioSink;
class QTimer;
class TapDevice;

class DeviceAudioOutput : public AudioOutput {
public:
    DeviceAudioOutput();
    ~DeviceAudioOutput() override;

    // Whether the system has an output device at all.
    static bool deviceAvailable();

    Kind kind() const override { return Kind::device; }
    bool attach(std::shared_ptr<OutputTap> tap) override;
    void start() override;
    void pause() override;
    bool isRunning() const override;
    qint64 latencyNanos() const override;
    // The output thread's grant, known once it has asked (before it builds any stream).
    bool realtime() const override;
    // Qt 6.4 keeps the default output up to date on Linux but never signals it: the owner relays the
    // sound server's route changes.
    void routeChanged() override;
    // Qt 6.4 aborts when a stream whose server died is suspended or resumed before the stream learns of
    // it: from this call on the output only fails to start; the player replaces it once the server is back.
    void serverLost() override;

    // The device in use (null before the first attach); for the log.
    QString deviceName() const;

private:
    // Everything below lives on the output thread.
    void runOnThread(const std::function<void()> &f) const;
    bool build(); // a sink for tap_ on the current default device
    void teardown();
    // The stream failed for good: Qt lost its connection to the sound server (or never had one back).
    bool streamFailed() const;
    // Lets go of a stream that played when its server died, without touching it.
    void park();
    void defaultDeviceChanged();
    void measureLatency();

    QThread *thread_ = nullptr;  // shared by every device output, never ended
    QObject *context_ = nullptr; // lives on the output thread; the target of queued calls
    std::shared_ptr<OutputTap> tap_;
    QAudioSink *sink_ = nullptr;
    TapDevice *device_ = nullptr;
    QAudioDevice audioDevice_;
    QTimer *latencyTimer_ = nullptr;
    bool opened_ = false; // the sink started a stream on the server
    std::atomic<bool> running_{false};
    std::atomic<bool> serverGone_{false};
    std::atomic<qint64> latency_{0};
};
