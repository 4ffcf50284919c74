#pragma once
// One equaliser profile: ten graphic bands, parametric filters, a manual preamp and its linked devices.
// Pure value; any thread.
#include "Dsp/EqFilter.h"
#include "EQ/OutputDevice.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct EqProfile {
    QString id;
    QString name;
    QList<float> gains; // dB, band i at EQ_BANDS[i]
    QList<OutputDevice> devices;
    QList<EqFilter> filters;
    float preamp = 0; // dB

    // {id "flat", name "Flat", ten zero gains}.
    static EqProfile flat();

    // The filters this profile contributes: the graphic bands, then the parametric filters that are on and
    // either have no gain or at least 0.01 dB of it.
    QList<EqFilter> chain() const;

    QJsonObject toJson() const;
    // Lenient; only a value that is not an object fails.
    static std::optional<EqProfile> fromJson(const QJsonValue &v);

    // Names are one line: line breaks become spaces, so neither the stored list nor APO text can be split.
    static QString oneLine(QString name);

    friend bool operator==(const EqProfile &, const EqProfile &) = default;
};
