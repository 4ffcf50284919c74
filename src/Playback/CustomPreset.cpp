/*
 * Presets travel between the JSON text in the settings and plain values, and each change parses
 * the stored text, edits the array and writes the whole of it back. Adding and removing both go
 * through merge, which carries raw elements over. A load followed by a save would instead lose the
 * elements that fromJson turns down.
 */
#include "Playback/CustomPreset.h"

#include "Core/AsideCopy.h"
#include "Core/Settings.h"
#include "Playback/MixPresets.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

QJsonObject CustomPreset::toJson() const {
    QJsonObject o;
    o.insert(QLatin1String("name"), name);
    o.insert(QLatin1String("mix"), mixjson::toJson(mix));
    return o;
}

std::optional<CustomPreset> CustomPreset::fromJson(const QJsonValue &v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    const QJsonValue name = o.value(QLatin1String("name"));
    if (!name.isString())
        return std::nullopt;
    auto mix = mixjson::fromJson(o.value(QLatin1String("mix")));
    if (!mix)
        return std::nullopt;
    return CustomPreset{name.toString(), std::move(*mix)};
}

QList<CustomPreset> CustomPreset::load(const Settings &settings) {
    const QJsonDocument doc = QJsonDocument::fromJson(settings.presets().toUtf8());
    QList<CustomPreset> out;
    // Text that does not parse, or is no array, gives an empty array here and so an empty list.
    for (const QJsonValue &e : doc.array())
        if (auto p = fromJson(e))
            out.push_back(std::move(*p));
    return out;
}

void CustomPreset::save(Settings &settings, const QList<CustomPreset> &presets) {
    QJsonArray array;
    for (const CustomPreset &p : presets)
        array.push_back(p.toJson());
    settings.setPresets(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void CustomPreset::merge(Settings &settings, const QList<CustomPreset> &incoming, const QSet<QString> &removed) {
    const QString stored = settings.presets();
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
    if (!doc.isArray() && !stored.trimmed().isEmpty()) {
        // Nothing of it reads; the listener's text is kept beside the settings before it is replaced.
        AsideCopy::keep(QFileInfo(settings.path()).dir().filePath(QStringLiteral("presets")), stored.toUtf8(),
                        QStringLiteral("mix"));
    }
    // Incoming names count as gone too, so a stored preset of the same name is replaced, along
    // with its duplicates. Two incoming presets that share a name are both appended.
    QSet<QString> gone = removed;
    for (const CustomPreset &p : incoming)
        gone.insert(p.name);
    QJsonArray array;
    for (const QJsonValue &e : doc.array()) {
        const auto p = fromJson(e);
        if (!p || !gone.contains(p->name))
            array.push_back(e);
    }
    for (const CustomPreset &p : incoming)
        array.push_back(p.toJson());
    settings.setPresets(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
}

void CustomPreset::add(Settings &settings, const QString &name, const Mix &mix) {
    merge(settings, {CustomPreset{name, MixPresets::normalized(mix)}});
}

void CustomPreset::remove(Settings &settings, const QString &name) {
    // The lock holds an id, "c:" and then the name, so "Rock" is compared as "c:Rock". It is
    // cleared before the list changes, so that it does not name a preset already gone.
    if (settings.lockedPreset() == QStringLiteral("c:") + name)
        settings.setLockedPreset(QString());
    merge(settings, {}, {name});
}

QString CustomPreset::oneLine(const QString &typed) {
    QString out = typed;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Each break is replaced one for one, before the trim, so breaks at the ends go as well:
        // "A\r\nB\n" becomes "A", two spaces, "B".
        if (u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029)
            c = u' ';
    }
    // A tab is a control character, not a space separator, so it needs its own test.
    const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype from = 0, to = out.size();
    while (from < to && blank(out[from]))
        ++from;
    while (to > from && blank(out[to - 1]))
        --to;
    return out.mid(from, to - from);
}
