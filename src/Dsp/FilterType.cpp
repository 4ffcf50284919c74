#include "Dsp/FilterType.h"

namespace filterType {

QString name(FilterType t) {
    switch (t) {
    case FilterType::Peak:
        return QStringLiteral("Peak");
    case FilterType::LowShelf:
        return QStringLiteral("LowShelf");
    case FilterType::HighShelf:
        return QStringLiteral("HighShelf");
    case FilterType::LowPass:
        return QStringLiteral("LowPass");
    case FilterType::HighPass:
        return QStringLiteral("HighPass");
    case FilterType::BandPass:
        return QStringLiteral("BandPass");
    case FilterType::Notch:
        return QStringLiteral("Notch");
    case FilterType::AllPass:
        return QStringLiteral("AllPass");
    }
    return QStringLiteral("Peak");
}

std::optional<FilterType> fromName(const QString &s) {
    for (FilterType t : allCases)
        if (name(t) == s)
            return t;
    return std::nullopt;
}

} // namespace filterType
