/*
 * Maps each optional button to its stored name, title and symbol, and converts the set of hidden
 * buttons to and from one string. rawValue() is the single table of stored names: fromRawValue()
 * searches it, and hidden() and stored() rely on the two for their round trip.
 */
#include "UI/NowPlaying/NowPlayingButton.h"

#include <QStringList>
#include <algorithm>

// fromRawValue() searches only this list, so a button left out of it could be written by stored()
// but not read back.
QList<NowPlayingButton::Value> NowPlayingButton::all() { return {Mixer, Speed, Route, AirPlay, Karaoke}; }

QString NowPlayingButton::rawValue(Value button) {
    switch (button) {
    case Mixer:
        return QStringLiteral("Mixer");
    case Speed:
        return QStringLiteral("Speed");
    case Route:
        return QStringLiteral("Route");
    case AirPlay:
        return QStringLiteral("AirPlay");
    case Karaoke:
        return QStringLiteral("Karaoke");
    }
    // Reached only by a number outside the enum, cast to Value.
    return {};
}

std::optional<NowPlayingButton::Value> NowPlayingButton::fromRawValue(const QString &text) {
    for (Value b : all())
        if (rawValue(b) == text)
            return b;
    return std::nullopt;
}

QString NowPlayingButton::title(Value button) {
    switch (button) {
    case Mixer:
        return QStringLiteral("Stem Mixer");
    case Speed:
        return QStringLiteral("Speed");
    case Route:
        return QStringLiteral("Output & EQ");
    case AirPlay:
        return QStringLiteral("Output Picker"); // stored as "AirPlay"
    case Karaoke:
        return QStringLiteral("Karaoke");
    }
    return {};
}

QString NowPlayingButton::symbol(Value button) {
    switch (button) {
    case Mixer:
        return QStringLiteral("slider.vertical.3");
    case Speed:
        return QStringLiteral("speedometer");
    case Route:
        return QStringLiteral("hifispeaker");
    case AirPlay:
        return QStringLiteral("airplayaudio");
    case Karaoke:
        return QStringLiteral("music.mic");
    }
    return {};
}

QSet<NowPlayingButton::Value> NowPlayingButton::hidden(const QString &stored) {
    QSet<Value> out;
    // Pieces are not trimmed and repeats collapse in the set: "Mixer,,Foo,Speed,Mixer" gives Mixer
    // and Speed, while " Speed" with a space matches nothing.
    for (const QString &piece : stored.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const auto b = fromRawValue(piece))
            out.insert(*b);
    return out;
}

QString NowPlayingButton::stored(const QSet<Value> &hidden) {
    QStringList names;
    for (Value b : hidden)
        names << rawValue(b);
    // QSet has no fixed order, so sorting gives equal sets the same string: Speed and Mixer are
    // always written as "Mixer,Speed".
    std::sort(names.begin(), names.end());
    return names.join(QLatin1Char(','));
}
