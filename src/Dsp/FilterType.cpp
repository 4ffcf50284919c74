#include "Dsp/FilterType.h"

#include <iterator>

namespace filterType {

namespace {

struct Names {
    const char *name;
    const char *title;
    const char *apoCode;
};
// Every name of each type, in the enum's order: the one place a new type gets its words.
constexpr Names kNames[] = {
    {"Peak", "Peak", "PK"},         {"LowShelf", "Low Shelf", "LSC"}, {"HighShelf", "High Shelf", "HSC"},
    {"LowPass", "Low Pass", "LPQ"}, {"HighPass", "High Pass", "HPQ"}, {"BandPass", "Band Pass", "BP"},
    {"Notch", "Notch", "NO"},       {"AllPass", "All Pass", "AP"},
};
static_assert(std::size(kNames) == allCases.size());

const Names &namesOf(FilterType t) {
    const auto i = std::size_t(t);
    return kNames[i < std::size(kNames) ? i : 0];
}

} // namespace

QString name(FilterType t) { return QString::fromLatin1(namesOf(t).name); }
QString title(FilterType t) { return QString::fromLatin1(namesOf(t).title); }
QString apoCode(FilterType t) { return QString::fromLatin1(namesOf(t).apoCode); }

std::optional<FilterType> fromName(const QString &s) {
    for (FilterType t : allCases)
        if (name(t) == s)
            return t;
    return std::nullopt;
}

} // namespace filterType
