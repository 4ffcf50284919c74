/*
 * Works out the status word from the item and the playing flag, and builds the state a radio
 * station publishes, whose skip and seek flags keep their false defaults.
 */
#include "Playback/MprisState.h"

QString MprisState::status() const {
    if (!item)
        return QStringLiteral("Stopped");
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

MprisState MprisState::station(const QString &id, const QString &name, bool playing) {
    MprisState s;
    NowPlayingInfo info;
    // An object path element: ASCII letters, digits and '_' only, never empty.
    QString element = id;
    // Replaces one UTF-16 unit by one, so the length stays: "fm-4.x" becomes "fm_4_x". An empty id
    // adds no element below, since an object path may not end in '/'.
    for (QChar &c : element)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'))
            c = u'_';
    info.trackId = QStringLiteral("/org/quavora/radio");
    if (!element.isEmpty())
        info.trackId += u'/' + element;
    info.title = name;
    info.artist = QStringLiteral("Web Radio");
    s.item = info;
    s.playing = playing;
    return s;
}
