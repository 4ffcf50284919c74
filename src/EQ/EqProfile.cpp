#include "EQ/EqProfile.h"
#include "Core/LenientObject.h"

#include <QJsonArray>
#include <QUuid>
#include <cmath>

EqProfile EqProfile::flat() {
    return EqProfile{QStringLiteral("flat"), QStringLiteral("Flat"), QList<float>(10, 0.0f), {}, {}, 0};
}

QList<EqFilter> EqProfile::chain() const {
    QList<EqFilter> out = EqFilter::graphic(gains);
    for (const EqFilter &f : filters)
        if (f.on && (!filterType::hasGain(f.type) || std::fabs(f.gain) >= 0.01f))
            out << f;
    return out;
}

QJsonObject EqProfile::toJson() const {
    QJsonArray g, d, f;
    for (float x : gains)
        g << EqFilter::jsonFloat(x);
    for (const OutputDevice &x : devices)
        d << x.toJson();
    for (const EqFilter &x : filters)
        f << x.toJson();
    return QJsonObject{{QStringLiteral("id"), id},          {QStringLiteral("name"), name},
                       {QStringLiteral("gains"), g},        {QStringLiteral("devices"), d},
                       {QStringLiteral("filters"), f},      {QStringLiteral("preamp"), EqFilter::jsonFloat(preamp)}};
}

namespace {
// Ten bands: padded with zeros or cut; any element that is not a number gives ten zeros.
QList<float> readGains(const QJsonValue &v) {
    QList<float> out(10, 0.0f);
    if (!v.isArray())
        return out;
    const QJsonArray a = v.toArray();
    for (const QJsonValue &e : a)
        if (!e.isDouble())
            return out;
    for (qsizetype i = 0; i < a.size() && i < 10; ++i)
        out[i] = EqFilter::toFloat(a.at(i).toDouble());
    return out;
}
} // namespace

std::optional<EqProfile> EqProfile::fromJson(const QJsonValue &v) {
    const std::optional<LenientObject> o = LenientObject::open(v);
    if (!o)
        return std::nullopt;
    EqProfile p;
    p.id = o->str(u"id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    p.name = o->str(u"name").value_or(QStringLiteral("Profile"));
    p.gains = readGains(o->value(u"gains"));
    p.devices = o->list<OutputDevice>(u"devices");
    p.filters = o->list<EqFilter>(u"filters");
    p.preamp = EqFilter::toFloat(o->real(u"preamp").value_or(0));
    return p;
}

QString EqProfile::oneLine(QString name) {
    for (QChar &c : name)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return name;
}
