#pragma once
// One remote mix action, as the intents of the shell and the widgets ask for it. Any thread (a plain value).
#include <QString>

struct MixAction {
    enum class Kind { nudge, mute, cycle, playPause };

    Kind kind = Kind::cycle;
    QString stem;  // nudge and mute: a stem name as the player uses it ("vocals", "drums", ...)
    int steps = 0; // nudge: a signed count of 0.1 level steps

    static MixAction nudge(const QString &stem, int steps) { return {Kind::nudge, stem, steps}; }
    static MixAction mute(const QString &stem) { return {Kind::mute, stem, 0}; }
    static MixAction cycle() { return {Kind::cycle, {}, 0}; }
    static MixAction playPause() { return {Kind::playPause, {}, 0}; }

    bool operator==(const MixAction &) const = default;
};
