#pragma once
// An output for tests and benchmarks: nothing pulls until the caller asks for N frames, which it gets
// as fast as the engine mixes them; optionally everything pulled goes to a WAV file.
// Control from the owner's thread (the engine thread), pull() from any one thread.
#include "Engine/SoftwareAudioOutput.h"

#include <QtGlobal>
#include <atomic>
#include <memory>
#include <vector>

class WavWriter;

class ManualAudioOutput : public SoftwareAudioOutput {
public:
    ManualAudioOutput();
    ~ManualAudioOutput() override;

    Kind kind() const override { return Kind::manual; }
    qint64 latencyNanos() const override;
    void setLatencyNanos(qint64 nanos);

    // Renders `frames` interleaved stereo frames into `dst` (silence while stopped or detached).
    // `nowNanos` is the time stamp handed to the tap (0: now). Returns the frames of `dst` that carry
    // audio (the rest is silence; at a speed other than 1.0 the tap takes about speed x that from its ring).
    qint64 pull(float *dst, qint64 frames, qint64 nowNanos = 0);
    std::vector<float> pull(qint64 frames);

    // Sends everything pulled from now on to a WAV file at the attached tap's rate.
    bool startRecording(const QString &path);
    // Finishes the file; false when anything failed or nothing was recording.
    bool stopRecording();

    std::shared_ptr<OutputTap> tap() const;
    qint64 pulledFrames() const;

    // Pulled by its caller, it has no clock of its own, unless a test plays the sound card's part: then
    // what it pulls past the mixer's lead counts as the mixer falling behind.
    bool clocked() const override { return clocked_; }
    void setClocked(bool on) { clocked_ = on; }

    // Records that the owner told of the sound server's loss (nothing else changes).
    void serverLost() override { serverLost_ = true; }
    bool toldServerLost() const { return serverLost_; }

private:
    qint64 latency_ = 0;
    qint64 pulled_ = 0;
    std::unique_ptr<WavWriter> wav_;
    std::atomic<bool> serverLost_{false};
    std::atomic<bool> clocked_{false};
};
