#pragma once
// Equalizer APO parametric text: reading pasted configurations into filters and writing a profile out.
// Pure functions; any thread.
#include "Dsp/EqFilter.h"
#include "EQ/EqProfile.h"

#include <QList>
#include <QString>
#include <optional>

namespace ApoConfig {

struct Result {
    QList<EqFilter> filters;     // in the order of their lines
    std::optional<float> preamp; // the sum of all readable preamp lines
    int skipped = 0;             // lines with a key that were not used
};

// Pasted text is bounded: this much text and this many filters are read; the rest is skipped and counted.
inline constexpr qsizetype maxTextChars = 64 * 1024;
inline constexpr int maxFilters = 100;

// The filters and preamp of the text; nullopt when it holds neither.
std::optional<Result> parse(const QString &text);
// The profile as APO text, graphic bands first; every line ends in a line feed.
QString format(const EqProfile &profile);

// The reader's filter codes (upper case) and the writer's single code per type.
std::optional<FilterType> typeForCode(const QString &upperCode);
QString codeFor(FilterType t);
// A whole token as a finite number, locale-free; nullopt otherwise.
std::optional<float> number(QStringView token);
std::optional<double> number64(QStringView token);
// Two decimals, trailing zeros and point dropped: 1000, 31.25, 0.71, -0.
QString n(double v);

} // namespace ApoConfig
