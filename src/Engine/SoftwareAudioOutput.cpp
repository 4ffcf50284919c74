/*
 * A newly attached tap starts out stopped, so start() must follow each attach().
 */
#include "Engine/SoftwareAudioOutput.h"

#include "Engine/OutputTap.h"

bool SoftwareAudioOutput::attach(std::shared_ptr<OutputTap> tap) {
    // A null tap detaches; a refused one leaves the old tap and its running state untouched.
    if (tap && tap->rate() < 1)
        return false;
    std::lock_guard g(mutex_);
    running_ = false;
    tap_ = std::move(tap);
    return true;
}

void SoftwareAudioOutput::start() {
    std::lock_guard g(mutex_);
    running_ = tap_ != nullptr;
}

void SoftwareAudioOutput::pause() {
    std::lock_guard g(mutex_);
    running_ = false;
}

bool SoftwareAudioOutput::isRunning() const { return running_.load(); }
