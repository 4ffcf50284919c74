#pragma once
// The audio session: what the player and the equaliser ask of the system's audio. GUI thread.
// On Linux the sound server needs no category, so configuring only records the wish.
#include <QObject>

class AudioSession : public QObject {
    Q_OBJECT
public:
    static AudioSession &shared();

    // Playback category, long-form route sharing. Never fails on this platform.
    void configureForPlayback();
    bool configured() const { return configured_; }

private:
    AudioSession() = default;
    bool configured_ = false;
};
