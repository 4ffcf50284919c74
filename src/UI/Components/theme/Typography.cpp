/*
 * Picks the font family for changing numbers by measuring the digits of each candidate in turn.
 */
#include "UI/Components/theme/Typography.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>

bool Typography::evenDigits(const QString &family) {
    QFont font(family);
    font.setPixelSize(100); // large enough that a rounding of the advances cannot hide a difference
    // Each weight is measured, since a family can have even digits in one weight and uneven ones
    // in another.
    for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        font.setWeight(weight);
        const QFontMetricsF metrics(font);
        const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char c = '1'; c <= '9'; ++c)
            if (qAbs(metrics.horizontalAdvance(QLatin1Char(c)) - zero) > 0.01)
                return false;
    }
    return true;
}

QString Typography::digits() {
    // Worked out at the first call and then kept, so a later change of the application font has no
    // effect.
    static const QString family = [] {
        for (const QString &f : {QGuiApplication::font().family(), QStringLiteral("DejaVu Sans")})
            if (evenDigits(f))
                return f;
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return family;
}
