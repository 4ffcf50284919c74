#pragma once
// The listener's own mix preset as kept in the setting "presets" (a JSON array, in the order added).
// The functions read and write the settings passed in, afresh on every call. GUI thread.
#include "Playback/StemSetting.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class Settings;

struct CustomPreset {
    QString name;
    Mix mix;

    QJsonObject toJson() const;
    // Strict: "name" a text and "mix" a mix.
    static std::optional<CustomPreset> fromJson(const QJsonValue &v);

    // Every stored preset that reads, element by element: one bad element hides only itself.
    static QList<CustomPreset> load(const Settings &settings);
    // Replaces the whole list (what reads and what does not).
    static void save(Settings &settings, const QList<CustomPreset> &presets);
    // Drops the presets named in `removed` or in `incoming`, then appends `incoming`. Elements that do
    // not read stay where they are, as they were; a stored value that is no list is copied aside first.
    static void merge(Settings &settings, const QList<CustomPreset> &incoming, const QSet<QString> &removed = {});
    // Replaces a preset of the same name and moves it last; the mix is kept normalised.
    static void add(Settings &settings, const QString &name, const Mix &mix);
    // Also unlocks it when it is the locked preset; its id stays in "presetOrder".
    static void remove(Settings &settings, const QString &name);
    // A typed name made one line: line breaks become spaces (an id with one would split in the line-based
    // "presetOrder"), then spaces and tabs at both ends go. Stored names are read as they are.
    static QString oneLine(const QString &typed);

    bool operator==(const CustomPreset &) const = default;
};
