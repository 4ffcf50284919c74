#include "Playback/MprisState.h"

QString MprisState::status() const {
    if (!item)
        return QStringLiteral("Stopped");
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

MprisState MprisState::station(const QString &name, bool playing) {
    MprisState s;
    NowPlayingInfo info;
    info.trackId = QStringLiteral("/org/quavora/radio");
    info.title = name;
    info.artist = QStringLiteral("Web Radio");
    s.item = info;
    s.playing = playing;
    return s;
}
