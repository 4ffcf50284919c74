/*
 * Converts the equaliser's state to compact JSON and back, and builds the state for a first run.
 * Profiles and devices encode themselves, while the scalar settings are handled here key by key.
 * On decoding, a key that yields no value gets the same default as the struct's member.
 */
#include "EQ/EqState.h"
#include "Core/LenientObject.h"
#include "EQ/EqPresets.h"

#include <QJsonArray>
#include <QJsonDocument>

EqState EqState::firstRun() {
    EqState s;
    EqProfile tune{QStringLiteral("speaker"),
                   QStringLiteral("Small Speaker Tune"),
                   EqPresets::gains(QStringLiteral("Small Speakers")),
                   {OutputDevice::speaker()},
                   {},
                   0};
    // defaultId stays "flat", so it names the first of these two profiles.
    s.profiles = {EqProfile::flat(), tune};
    return s;
}

QByteArray EqState::encode() const {
    QJsonObject o;
    o.insert(QStringLiteral("enabled"), enabled);
    o.insert(QStringLiteral("automatic"), automatic);
    // Left out when there is no manual choice, so that decoding finds no such key and manualId is
    // empty again.
    if (manualId)
        o.insert(QStringLiteral("manualId"), *manualId);
    o.insert(QStringLiteral("defaultId"), defaultId);
    o.insert(QStringLiteral("antiClip"), antiClip);
    QJsonArray p, d;
    for (const EqProfile &x : profiles)
        p << x.toJson();
    for (const OutputDevice &x : seenDevices)
        d << x.toJson();
    o.insert(QStringLiteral("profiles"), p);
    o.insert(QStringLiteral("seenDevices"), d);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<EqState> EqState::decode(const QByteArray &json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        return std::nullopt;
    const std::optional<LenientObject> o = LenientObject(doc.object());
    EqState s;
    s.enabled = o->boolean(u"enabled").value_or(true);
    s.automatic = o->boolean(u"automatic").value_or(true);
    s.manualId = o->str(u"manualId");
    s.defaultId = o->str(u"defaultId").value_or(QStringLiteral("flat"));
    s.antiClip = o->boolean(u"antiClip").value_or(true);
    s.profiles = o->list<EqProfile>(u"profiles");
    // Keeps at least one profile in a decoded state; its id matches the fallback defaultId above.
    if (s.profiles.isEmpty())
        s.profiles = {EqProfile::flat()};
    s.seenDevices = o->list<OutputDevice>(u"seenDevices");
    return s;
}
