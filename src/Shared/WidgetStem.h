#pragma once
// One stem as the widgets draw it: a knob with its label, colour, level and shown percent. Any thread
// (a plain value).
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

struct WidgetStem {
    QString name;      // as the player names it: "vocals", "mix", ...
    QString label;     // shown under the knob
    quint32 color = 0; // 0xRRGGBB
    double level = 0;  // normally 0...1; 0.8 is neutral
    int percent = 0;   // what the listener sees: 100 at 0.8, 156 at 1
    bool muted = false;
    bool solo = false;

    QJsonObject toJson() const;
    // Strict: every key present with its JSON type, "color" a whole number within 32 bits and "percent" a
    // whole number within int; unknown keys are ignored.
    static std::optional<WidgetStem> fromJson(const QJsonValue &v);

    bool operator==(const WidgetStem &) const = default;
};
