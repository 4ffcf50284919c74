#pragma once
// What the now-playing screens' view models work with besides the player, which each takes as a
// property: the store, the sound outputs, the lyrics source and the timers. GUI thread.
#include "Playback/Lyrics.h"
#include "Plex/Track.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

class AudioSession;
class Delays;
class Settings;
struct AudioPort;

struct NowPlayingDeps {
    using Fetch = std::function<QCoro::Task<std::optional<Lyrics>>(Track)>;
    using BuiltIn = std::function<bool(const AudioPort &)>;

    Settings *settings = nullptr;  // presets, karaoke and the mixer's chips are not kept when null
    AudioSession *audio = nullptr; // the outputs menu has nothing when null
    BuiltIn builtInOutput;         // the machine's own outputs; its speaker and receiver when empty
    Fetch lyrics;                  // the lyrics panel finds none when empty
    Delays *delays = nullptr;      // the real timers when null

    // The installed App's services; all empty without one.
    static NowPlayingDeps fromApp();
    Delays &timers() const;
};
