#include "UI/Library/DateText.h"

#include <QRegularExpression>

QString DateText::monthDayFormat(const QLocale &locale, bool abbreviated) {
    QString f = locale.dateFormat(QLocale::LongFormat);
    // The year with a quoted word or a CJK year mark tied to it, then the weekday with its comma.
    static const QRegularExpression year(QStringLiteral("('[^']*'\\s*)?y+\\s*(年|년|'[^']*')?"));
    static const QRegularExpression weekday(QStringLiteral("d{3,}[,،]?\\s*"));
    f.remove(year);
    f.remove(weekday);
    // Separators left at either end by the removals.
    static const QRegularExpression ends(QStringLiteral("^[\\s,،/.\\-]+|[\\s,،/\\-]+$"));
    f.remove(ends);
    if (!f.contains(QLatin1Char('M')) || !f.contains(QLatin1Char('d')))
        f = QStringLiteral("MMMM d");
    // One form of the month: full or abbreviated, never the number.
    // A month counted with its own mark (12月) stays a number: the mark is the month's word there.
    static const QRegularExpression month(QStringLiteral("M+(?!月|월)"));
    static const QRegularExpression counted(QStringLiteral("M+(?=月|월)"));
    f.replace(counted, QStringLiteral("M"));
    f.replace(month, abbreviated ? QStringLiteral("MMM") : QStringLiteral("MMMM"));
    return f;
}

QString DateText::monthDay(const QDate &date, const QLocale &locale, bool abbreviated) {
    return locale.toString(date, monthDayFormat(locale, abbreviated));
}
