#pragma once
// A day as the month and the day's number, in the locale's own order and words, without the year
// ("December 13", "13. Dezember", "13 de diciembre"; abbreviated: "Dec 15"). Any thread.
#include <QDate>
#include <QLocale>
#include <QString>

namespace DateText {
// The locale's long date format without the weekday and the year (and the words tied to them).
QString monthDayFormat(const QLocale &locale, bool abbreviated);
QString monthDay(const QDate &date, const QLocale &locale = QLocale(), bool abbreviated = false);
} // namespace DateText
