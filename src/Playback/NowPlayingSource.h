#pragma once
// What the lock-screen bridge reads from, and drives on, the player, its mix presets and the web radio:
// one narrow seam, so the bridge's decisions are tested against a scripted source. GUI thread.
#include "Plex/Track.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class NowPlayingSource {
public:
    enum class Repeat { Off, All, One };
    struct Item {
        qint64 uid = 0;
        Track track;
    };
    // A mix preset as the bridge names it: id "b:<name>" for a built-in one, "c:<name>" for the listener's.
    struct Preset {
        QString id;
        QString name;
    };
    struct Vocals {
        bool silent = false;     // the live mix makes the vocals inaudible
        bool anySolo = false;    // some stem of the song is soloed
        bool mutedEntry = false; // the mix has a "vocals" entry that is muted
    };

    virtual ~NowPlayingSource() = default;

    // The player's state.
    virtual std::optional<Item> current() const = 0;
    virtual int queueCount() const = 0;
    virtual int index() const = 0;
    virtual bool playWhenReady() const = 0;
    virtual double speed() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual bool shuffle() const = 0;
    virtual Repeat repeatMode() const = 0;
    virtual bool stemsPlaying() const = 0;
    // The master volume, 0 to 1.
    virtual double master() const = 0;
    // The preset the live mix is, over the song's stems; none when it is no preset.
    virtual std::optional<Preset> currentPreset() const = 0;
    virtual Vocals vocals() const = 0;
    // The artwork address of a thumb at `px` pixels.
    virtual std::optional<QUrl> artUrl(const std::optional<QString> &thumb, int px) const = 0;
    // `fn` runs after every change the player announces, and after each change of the master volume.
    virtual void onChange(std::function<void()> fn) = 0;

    // The player's commands.
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // Pending position, an engine seek when a track is loaded, then the player's listeners.
    virtual void seekTo(qint64 positionMs) = 0;
    virtual void toggleShuffle() = 0;
    virtual void setRepeat(Repeat mode) = 0;
    // Clamped to 0 ... 1 by the player.
    virtual void setMaster(double level) = 0;
    // Live and carried mix become the next preset's mix (the empty mix when it builds none), pushed.
    virtual void applyNextPreset() = 0;
    virtual void toggleVocalsMute() = 0;
    virtual void applyFullMix() = 0;
    // The karaoke preset's mix over the song's stems, or the empty mix when the song has no vocals.
    virtual void applyKaraokeMix() = 0;

    // The web radio player.
    virtual bool stationSet() const = 0;
    virtual void radioPlay() = 0; // the current station again
    virtual void radioPause() = 0;
    virtual void radioStop() = 0;
    virtual void radioToggle() = 0;
};
