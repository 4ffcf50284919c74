#pragma once
// The colours every view takes: three fixed palettes with nine accents, and the album tint that
// recolours one towards an artwork's hue. Any thread.
#include "Core/SettingEnums.h"
#include "UI/Components/theme/ArtHue.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

struct Palette {
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
    Q_PROPERTY(bool dark MEMBER dark)
    Q_PROPERTY(QColor bg MEMBER bg)
    Q_PROPERTY(QColor groupedBg MEMBER groupedBg)
    Q_PROPERTY(QColor cell MEMBER cell)
    Q_PROPERTY(QColor fill MEMBER fill)
    Q_PROPERTY(QColor fillStrong MEMBER fillStrong)
    Q_PROPERTY(QColor label MEMBER label)
    Q_PROPERTY(QColor label2 MEMBER label2)
    Q_PROPERTY(QColor label3 MEMBER label3)
    Q_PROPERTY(QColor separator MEMBER separator)
    Q_PROPERTY(QColor placeholder MEMBER placeholder)
    Q_PROPERTY(QColor accent MEMBER accent)
    Q_PROPERTY(QColor red MEMBER red)
public:
    bool dark = true;
    QColor bg, groupedBg, cell, fill, fillStrong, label, label2, label3, separator, placeholder, accent, red;

    // The fixed palette of a theme with its accent; the default palette is of(Black, Music).
    static Palette of(ThemeMode mode, Accent accent);
    // A copy recoloured towards `hue` (the base should be of() of the same mode).
    Palette art(const ArtHue &hue, ThemeMode mode) const;
    // The accent colour of a theme.
    static QColor accentOf(ThemeMode mode, Accent accent);
    // Every colour `t` of the way from `from` to `to` (0 gives `from`, 1 gives `to`); `dark` is `to`'s.
    static Palette mix(const Palette &from, const Palette &to, double t);

    bool operator==(const Palette &) const = default;
};

Q_DECLARE_METATYPE(Palette)
