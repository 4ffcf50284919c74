#pragma once
// The common state of the outputs that pull in software (null, manual): the attached tap and whether
// pulling is on, under one mutex that the pulling thread also holds while it renders (so a pause
// returns with no pull under way). Whether it runs is read without that mutex: the engine asks at every
// step and must not wait for a render. Any thread.
#include "Engine/AudioOutput.h"

#include <atomic>
#include <mutex>

class SoftwareAudioOutput : public AudioOutput {
public:
    bool attach(std::shared_ptr<OutputTap> tap) override;
    void start() override;
    void pause() override;
    bool isRunning() const override;

protected:
    mutable std::mutex mutex_;
    std::shared_ptr<OutputTap> tap_;
    std::atomic<bool> running_{false}; // written under mutex_
};
