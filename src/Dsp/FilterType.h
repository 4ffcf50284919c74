#pragma once
// Response shapes of a parametric filter, stored by case name. Any thread.
#include <QString>
#include <array>
#include <optional>

enum class FilterType { Peak, LowShelf, HighShelf, LowPass, HighPass, BandPass, Notch, AllPass };

namespace filterType {

// The order the type pickers show.
inline constexpr std::array<FilterType, 8> allCases = {FilterType::Peak,    FilterType::LowShelf, FilterType::HighShelf,
                                                       FilterType::LowPass, FilterType::HighPass, FilterType::BandPass,
                                                       FilterType::Notch,   FilterType::AllPass};

inline constexpr bool hasGain(FilterType t) {
    return t == FilterType::Peak || t == FilterType::LowShelf || t == FilterType::HighShelf;
}
inline constexpr bool hasSlope(FilterType t) { return t == FilterType::LowPass || t == FilterType::HighPass; }

// The stored form: the case name.
QString name(FilterType t);
// The listener's name of the type ("Low Shelf").
QString title(FilterType t);
// The code an equaliser text file writes for the type ("LSC").
QString apoCode(FilterType t);
// Exact, case-sensitive case name; anything else is absent.
std::optional<FilterType> fromName(const QString &s);

} // namespace filterType
