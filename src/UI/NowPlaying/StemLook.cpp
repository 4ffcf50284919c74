/*
 * Stateless conversions of a stem's name or linear level into display values; both level functions
 * use negated comparisons so that NaN gives 0.
 */
#include "UI/NowPlaying/StemLook.h"
#include "Playback/StemSetting.h"
#include "Playback/Stems.h"

#include <algorithm>
#include <cmath>

namespace StemLook {

QString label(const QString &name) {
    if (name == QLatin1String("mix"))
        return QStringLiteral("Original Mix");
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1);
}

QColor color(const QString &name) {
    const quint32 rgb = Stems::color(name);
    return QColor::fromRgb(int((rgb >> 16) & 0xff), int((rgb >> 8) & 0xff), int(rgb & 0xff));
}

int percent(float level) {
    if (!(level > 0))
        return 0;
    const double g = double(std::min(level, 1.f)) / double(StemSetting::defaultLevel);
    // The tiny addition keeps a product just under a whole number from being truncated one too
    // low. Level 0.4 gives 100 x 0.5 x 0.5 = 25, level 1 gives 156.
    return int(std::trunc(100.0 * g * g + 1e-9));
}

double meterFill(float level) {
    if (!(level >= 0))
        return 0;
    // The offset keeps the logarithm finite at 0, where it gives -100 dB and clamps to 0. Level
    // 0.1 is about -20 dB, so 28 / 48 = 0.58.
    return std::clamp((20.0 * std::log10(double(level) + 0.00001) + 48.0) / 48.0, 0.0, 1.0);
}

} // namespace StemLook
