#pragma once
// One parametric filter as profiles, "eq.json" and APO text carry it; pure value. Any thread.
#include "Dsp/Biquad.h"
#include "Dsp/EqChannel.h"
#include "Dsp/FilterType.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <vector>

// Centre frequencies of the ten graphic bands, in Hz.
inline constexpr std::array<double, 10> EQ_BANDS = {31.25, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

struct EqFilter {
    QString id;
    FilterType type = FilterType::Peak;
    float freq = 1000;
    float gain = 0;
    float q = 0.707f;
    int slope = 12; // dB per octave, for low- and high-pass only
    EqChannel channel = EqChannel::Both;
    bool on = true;

    // Steepest cascade the filter builds; steeper slopes act as this one.
    static constexpr int maxSlope = 48;

    // The sections realising this filter at rate fs; empty when it does nothing.
    std::vector<Biquad::Coeffs> sections(double fs) const;

    // The graphic bands as peak filters (band0 ... band9), flat bands left out.
    static QList<EqFilter> graphic(const QList<float> &gains);

    QJsonObject toJson() const;
    // Lenient: a missing or unreadable key takes its default (a new upper-case UUID for the id); only a
    // value that is not an object fails.
    static std::optional<EqFilter> fromJson(const QJsonValue &v);
    // A double read from outside as a float; out-of-range values become infinities rather than undefined.
    static float toFloat(double d);
    // Frequency, gain and Q are all finite; a filter that is not does nothing and is never stored.
    bool isFinite() const;
    // A float as the JSON number of its shortest decimal text (0.707f is written 0.707, not 0.7070000171...).
    static double jsonFloat(float v);

    friend bool operator==(const EqFilter &, const EqFilter &) = default;

private:
    static Biquad::Coeffs firstOrder(double fs, double f, bool lowPass);
};

size_t qHash(const EqFilter &f, size_t seed = 0) noexcept;
