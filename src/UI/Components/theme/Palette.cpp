/*
 * Builds theme colours as plain values, with no state kept between calls. A caller takes a base
 * from of(), may pass it through art() with the same mode, and gives a start and an end palette to
 * mix() for each step of a fade. The accent is looked up by mode and overwritten by art(), so a
 * tinted palette no longer shows the chosen accent.
 */
#include "UI/Components/theme/Palette.h"

#include <algorithm>
#include <array>

namespace {
QColor hex(quint32 rgb) { return QColor::fromRgb(QRgb(0xFF000000u | rgb)); }

// Indexed by the number of the Accent value, so the order must follow that enum, and entry i must
// be the same accent in both tables.
constexpr std::array<quint32, 9> kDarkAccents{0xFC3C44, 0xFF375F, 0xFF9F0A, 0xFFD60A, 0x30D158,
                                              0x40C8E0, 0x0A84FF, 0x5E5CE6, 0xBF5AF2};
constexpr std::array<quint32, 9> kLightAccents{0xFA2D48, 0xFF2D55, 0xFF9500, 0xFFCC00, 0x34C759,
                                               0x30B0C7, 0x007AFF, 0x5856D6, 0xAF52DE};

QColor hsb(double h, double s, double v) { return QColor::fromHsvF(float(h), float(s), float(v)); }
} // namespace

QColor Palette::accentOf(ThemeMode mode, Accent accent) {
    // Black and Dark share the dark table.
    const auto &table = mode == ThemeMode::White ? kLightAccents : kDarkAccents;
    // An accent number outside the table takes the nearest end: -1 gives entry 0, and 12 gives
    // entry 8.
    return hex(table[std::clamp(int(accent), 0, int(table.size()) - 1)]);
}

Palette Palette::of(ThemeMode mode, Accent accent) {
    Palette p;
    switch (mode) {
    // The values go by position in the order the fields are declared, so a field added or moved in
    // Palette shifts all three lists. The empty braces hold the accent's place until it is filled
    // in after the switch.
    case ThemeMode::Black:
        p = {true,          hex(0x000000), hex(0x000000),     hex(0x1C1C1E),
             hex(0x1C1C1E), hex(0x3A3A3C), QColor(Qt::white), hex(0x8D8D93),
             hex(0x48484A), hex(0x2C2C2E), hex(0x1C1C1E),     {},
             hex(0xFF453A)};
        break;
    case ThemeMode::Dark:
        p = {true,          hex(0x1C1C1E), hex(0x1C1C1E),     hex(0x2C2C2E),
             hex(0x2C2C2E), hex(0x48484A), QColor(Qt::white), hex(0x98989D),
             hex(0x5A5A5E), hex(0x3D3D40), hex(0x3A3A3C),     {},
             hex(0xFF453A)};
        break;
    case ThemeMode::White:
        p = {false,         hex(0xFFFFFF), hex(0xF2F2F7),     hex(0xFFFFFF),
             hex(0xEFEFF0), hex(0xE3E3E8), QColor(Qt::black), hex(0x8A8A8E),
             hex(0xC4C4C7), hex(0xD8D8DC), hex(0xE5E5EA),     {},
             hex(0xFF3B30)};
        break;
    }
    p.accent = accentOf(mode, accent);
    return p;
}

// Labels, red and the dark flag keep the base's values, and Black also keeps its pure black
// backgrounds.
Palette Palette::art(const ArtHue &hue, ThemeMode mode) const {
    const double h = hue.h;
    const double s1 = std::min(hue.s, 0.9);
    // Surfaces get half the artwork's saturation, at most 0.3: a saturation of 0.4 gives 0.2,
    // while 0.8 would give 0.4 and is held at 0.3.
    const double t = std::min(s1 * 0.5, 0.3);
    Palette p = *this;
    switch (mode) {
    case ThemeMode::Black:
        p.cell = hsb(h, t, 0.11);
        p.fill = hsb(h, t, 0.11);
        p.fillStrong = hsb(h, t, 0.22);
        p.separator = hsb(h, t, 0.17);
        p.placeholder = hsb(h, t, 0.11);
        // The lower bounds keep the accent vivid on black: an artwork with saturation 0.2 and
        // brightness 0.4 gives 0.5 and 0.85.
        p.accent = hsb(h, std::max(s1, 0.5), std::max(hue.v, 0.85));
        break;
    case ThemeMode::Dark:
        p.bg = hsb(h, t, 0.11);
        p.groupedBg = hsb(h, t, 0.11);
        p.cell = hsb(h, t, 0.17);
        p.fill = hsb(h, t, 0.17);
        p.fillStrong = hsb(h, t, 0.27);
        p.separator = hsb(h, t, 0.22);
        p.placeholder = hsb(h, t, 0.17);
        p.accent = hsb(h, std::max(s1, 0.5), std::max(hue.v, 0.85));
        break;
    case ThemeMode::White:
        p.bg = hsb(h, t * 0.25, 1.0);
        p.groupedBg = hsb(h, t * 0.45, 0.965);
        p.cell = hsb(h, t * 0.2, 1.0);
        p.fill = hsb(h, t * 0.5, 0.94);
        p.fillStrong = hsb(h, t * 0.6, 0.89);
        p.separator = hsb(h, t * 0.6, 0.86);
        p.placeholder = hsb(h, t * 0.5, 0.94);
        // On near-white the brightness is held between 0.5 and 0.62, so a bright artwork at 0.9
        // still gives an accent dark enough to stand out.
        p.accent = hsb(h, std::max(s1, 0.6), std::min(std::max(hue.v, 0.5), 0.62));
        break;
    }
    return p;
}

namespace {
QColor between(const QColor &a, const QColor &b, double t) {
    const auto at = [t](float x, float y) { return x + (y - x) * t; };
    return QColor::fromRgbF(at(a.redF(), b.redF()), at(a.greenF(), b.greenF()), at(a.blueF(), b.blueF()),
                            at(a.alphaF(), b.alphaF()));
}
} // namespace

Palette Palette::mix(const Palette &from, const Palette &to, double t) {
    // The ends are returned untouched, so a finished fade compares equal to its target without
    // rounding differences.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    Palette p = to;
    // A colour missing from this list would jump to its end value at the first step, since the
    // result starts as a copy of the end palette.
    for (QColor Palette::*c : {&Palette::bg, &Palette::groupedBg, &Palette::cell, &Palette::fill, &Palette::fillStrong,
                               &Palette::label, &Palette::label2, &Palette::label3, &Palette::separator,
                               &Palette::placeholder, &Palette::accent, &Palette::red})
        p.*c = between(from.*c, to.*c, t);
    return p;
}
