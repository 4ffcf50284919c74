#pragma once
// Everything the widget program shows, as the app publishes it. Any thread (a plain value).
#include "Shared/WidgetStem.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct WidgetSnapshot {
    QString title; // empty when nothing is current
    QString artist;
    QString mix;  // the playing mix's name; empty unless stems play
    QString next; // the mix a change would apply; empty unless stems play
    bool playing = false;
    QList<WidgetStem> stems;    // display order; empty unless stems play
    std::optional<QString> art; // the artwork key whose picture "art.jpg" holds, when it is the current song's

    // One compact JSON object; "art" left out when absent.
    QByteArray toJson() const;
    // Every key but "art" required with its type; anything else gives nothing.
    static std::optional<WidgetSnapshot> fromJson(const QByteArray &json);

    // Inaudible: muted, or another stem is soloed and this one is not.
    bool silent(const WidgetStem &stem) const;

    bool operator==(const WidgetSnapshot &) const = default;
};
