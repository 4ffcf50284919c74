#include "Core/AudioSession.h"

AudioSession &AudioSession::shared() {
    static AudioSession *s = new AudioSession; // lives for the process, like the system session
    return *s;
}

void AudioSession::configureForPlayback() { configured_ = true; }
