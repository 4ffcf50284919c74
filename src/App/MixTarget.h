#pragma once
// What the remote mix actions read and drive: the player, the lock-screen bridge's mix cycling, the web
// radio and the widget bridge. One seam, so the actions are tested on a fake player. GUI thread.
#include "Playback/StemSetting.h"

#include <QStringList>

class MixTarget {
public:
    virtual ~MixTarget() = default;

    // The current item plays from its stems.
    virtual bool stemsPlaying() const = 0;
    virtual QStringList stemNames() const = 0;
    // The live mix; a stem without an entry plays at the neutral setting.
    virtual Mix mix() const = 0;
    virtual bool playWhenReady() const = 0;

    // From the stem's setting (neutral when absent): flips muted; the live mix is carried and pushed.
    virtual void toggleMute(const QString &stem) = 0;
    // Stores the level clamped to 0...1, keeping mute and solo; the live mix is carried and pushed.
    virtual void setStemLevel(const QString &stem, float level) = 0;
    // The next preset of the preset bar becomes the live mix.
    virtual void cycleMix() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;

    // The web radio.
    virtual bool stationSet() const = 0;
    virtual void radioToggle() = 0;

    // Stores a fresh widget snapshot; forced, the widgets reload at once.
    virtual void publish(bool force) = 0;
};
