/*
 * Builds the values the widgets draw, either from the group directory or from a fixed example.
 * Both are stamped with the time they were made.
 */
#include "Widgets/MixerEntry.h"
#include "Shared/WidgetStore.h"

MixerEntry MixerEntry::now(const QString &dir) {
    MixerEntry e;
    e.date = QDateTime::currentDateTime();
    e.snap = WidgetStore::load(dir);
    // The snapshot has to be loaded first, as the picture is looked up through it.
    e.art = WidgetStore::loadArt(e.snap, dir);
    return e;
}

const MixerEntry &MixerEntry::sample() {
    // Built on the first call and shared afterwards, so its date stays that of the first call. C++
    // makes this initialisation thread-safe.
    static const MixerEntry entry = [] {
        MixerEntry e;
        e.date = QDateTime::currentDateTime();
        e.snap.title = QStringLiteral("Paper Lanterns");
        e.snap.artist = QStringLiteral("The Night Ferry");
        e.snap.mix = QStringLiteral("Karaoke");
        e.snap.next = QStringLiteral("A Cappella");
        e.snap.playing = true;
        e.snap.stems = {
            {QStringLiteral("vocals"), QStringLiteral("Vocals"), 0xFF7AB6, 0.8, 100, true, false},
            {QStringLiteral("drums"), QStringLiteral("Drums"), 0xFFB547, 0.8, 100, false, false},
            {QStringLiteral("bass"), QStringLiteral("Bass"), 0x7C8CFF, 0.9, 127, false, false},
            {QStringLiteral("other"), QStringLiteral("Other"), 0x4CD07D, 0.7, 77, false, false},
        };
        return e;
    }();
    return entry;
}
