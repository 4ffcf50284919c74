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

namespace {
// JSON has no infinity, and a null would not read back: a gain that is not a finite float is 0 dB, in
// the file and when read from it.
float finiteOrZero(double d) {
    const float f = EqFilter::toFloat(d);
    return std::isfinite(f) ? f : 0.0f;
}
} // namespace

QJsonObject EqProfile::toJson() const {
    QJsonArray g, d, f;
    for (float x : gains)
        g << EqFilter::jsonFloat(finiteOrZero(x));
    for (const OutputDevice &x : devices)
        d << x.toJson();
    for (const EqFilter &x : filters)
        if (x.isFinite())
            f << x.toJson();
    return QJsonObject{
        {QStringLiteral("id"), id},     {QStringLiteral("name"), name},
        {QStringLiteral("gains"), g},   {QStringLiteral("devices"), d},
        {QStringLiteral("filters"), f}, {QStringLiteral("preamp"), EqFilter::jsonFloat(finiteOrZero(preamp))}};
}

namespace {
// Ten bands: padded with zeros or cut; an element that is not a number is that band's zero, so one
// bad value never flattens the others.
QList<float> readGains(const QJsonValue &v) {
    QList<float> out(10, 0.0f);
    if (!v.isArray())
        return out;
    const QJsonArray a = v.toArray();
    for (qsizetype i = 0; i < a.size() && i < 10; ++i)
        if (a.at(i).isDouble())
            out[i] = finiteOrZero(a.at(i).toDouble());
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
    p.filters.removeIf([](const EqFilter &f) { return !f.isFinite(); }); // it would do nothing
    p.preamp = finiteOrZero(o->real(u"preamp").value_or(0));
    return p;
}

QString EqProfile::oneLine(QString name) {
    for (QChar &c : name)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return name;
}
