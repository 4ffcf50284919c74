#pragma once
// A named recipe for the live mix: a built-in one or the listener's own. Equal by id only. Any thread.
#include "Playback/StemSetting.h"

#include <QStringList>
#include <functional>
#include <optional>

struct MixPreset {
    QString name;
    bool custom = false;
    // The mix for a song with these stems, or none when the preset does not apply to it.
    std::function<std::optional<Mix>(const QStringList &stems)> build;

    // "b:<name>" for a built-in preset, "c:<name>" for the listener's own.
    QString id() const { return (custom ? QStringLiteral("c:") : QStringLiteral("b:")) + name; }

    bool operator==(const MixPreset &other) const { return id() == other.id(); }
};
