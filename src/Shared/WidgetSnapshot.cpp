/*
 * Writes the widget's state as compact JSON and reads it back all or nothing, leaving each stem to
 * WidgetStem. It also works out which stems cannot be heard, from the mute and solo flags of the
 * whole list.
 */
#include "Shared/WidgetSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray WidgetSnapshot::toJson() const {
    QJsonArray list;
    for (const WidgetStem &s : stems)
        list.append(s.toJson());
    QJsonObject o{{QStringLiteral("title"), title},     {QStringLiteral("artist"), artist},
                  {QStringLiteral("mix"), mix},         {QStringLiteral("next"), next},
                  {QStringLiteral("playing"), playing}, {QStringLiteral("stems"), list}};
    if (art)
        o.insert(QStringLiteral("art"), *art);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<WidgetSnapshot> WidgetSnapshot::fromJson(const QByteArray &json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    WidgetSnapshot snap;
    const struct {
        const char *key;
        QString *out;
    } texts[] = {{"title", &snap.title}, {"artist", &snap.artist}, {"mix", &snap.mix}, {"next", &snap.next}};
    // A missing key reads as undefined and fails the text test, while an empty text passes.
    for (const auto &t : texts) {
        const QJsonValue v = o.value(QLatin1String(t.key));
        if (!v.isString())
            return std::nullopt;
        *t.out = v.toString();
    }
    const QJsonValue playing = o.value(QLatin1String("playing")), stems = o.value(QLatin1String("stems"));
    if (!playing.isBool() || !stems.isArray())
        return std::nullopt;
    snap.playing = playing.toBool();
    // One bad stem rejects the whole snapshot; an empty array is accepted.
    for (const QJsonValue &v : stems.toArray()) {
        std::optional<WidgetStem> stem = WidgetStem::fromJson(v);
        if (!stem)
            return std::nullopt;
        snap.stems.append(*stem);
    }
    // A null counts as absent, though toJson leaves the key out; any other type but text is
    // refused.
    if (o.contains(QLatin1String("art"))) {
        const QJsonValue art = o.value(QLatin1String("art"));
        if (art.isString())
            snap.art = art.toString();
        else if (!art.isNull())
            return std::nullopt;
    }
    return snap;
}

bool WidgetSnapshot::silent(const WidgetStem &stem) const {
    // Mute wins over solo.
    if (stem.muted)
        return true;
    // The first soloed stem settles it: with only "vocals" soloed, "drums" is silent and "vocals"
    // is not. With no solo, each unmuted stem is heard.
    for (const WidgetStem &s : stems)
        if (s.solo)
            return !stem.solo;
    return false;
}
