#pragma once
// What one drawing of the widgets shows: the snapshot read from the group directory and its picture.
// Any thread (a plain value; now() reads the disk, so not on the GUI thread).
#include "Shared/WidgetSnapshot.h"

#include <QDateTime>
#include <QImage>

struct MixerEntry {
    QDateTime date;
    WidgetSnapshot snap;
    QImage art; // null unless the snapshot names the picture and "art.jpg" reads

    // The stored snapshot and its picture, read now.
    static MixerEntry now(const QString &dir);
    // A made-up song with four stems: the placeholder and the gallery's preview.
    static const MixerEntry &sample();
    // The gallery shows the sample instead of an entry without stems.
    static MixerEntry forGallery(const MixerEntry &entry) { return entry.snap.stems.isEmpty() ? sample() : entry; }
    // The change-mix control's value: the mix while stems play, else "Mix".
    static QString controlValue(const WidgetSnapshot &snap) {
        return snap.stems.isEmpty() ? QStringLiteral("Mix") : snap.mix;
    }
};
