#pragma once
// The output when there is no sound card: a thread ("audio-null") that takes frames from the tap at real
// time and drops them, so the heard-frame clock and the engine keep moving. Control from the owner's
// thread; the pulling runs on the output's own thread.
#include "Engine/SoftwareAudioOutput.h"

#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

class NullAudioOutput : public SoftwareAudioOutput {
public:
    NullAudioOutput();
    ~NullAudioOutput() override;

    Kind kind() const override { return Kind::null; }
    void start() override;
    qint64 latencyNanos() const override { return 0; }
    bool realtime() const override { return realtime_; }

private:
    void run();

    std::condition_variable wake_;
    bool quit_ = false;
    std::vector<float> scratch_;
    std::atomic<bool> realtime_{false};
    std::thread thread_;
};
