/*
 * Turns the release texts of albums into anniversaries in the current year. birthdays() reads each
 * text through releaseParts(), moves the date into this year and sorts the album into "today" or
 * "nearby" by its distance in days. No state is kept between calls.
 */
#include "UI/Library/Birthdays.h"

#include <algorithm>
#include <charconv>

bool releaseParts(const QString &released, int &year, int &month, int &day) {
    if (released.size() < 10)
        return false;
    int parts[3] = {0, 0, 0};
    int count = 0;
    const QStringView head = QStringView(released).left(10);
    qsizetype start = 0;
    // Runs one step past the last character, so the final piece is closed like the others.
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head.at(i) != QLatin1Char('-'))
            continue;
        const QStringView piece = head.mid(start, i - start);
        start = i + 1;
        if (piece.isEmpty())
            continue;
        // Digits only (an optional sign as an integer reader takes it), read without the locale.
        char buf[16];
        if (piece.size() >= qsizetype(sizeof buf))
            continue;
        bool ascii = true;
        for (qsizetype k = 0; k < piece.size(); ++k) {
            const char16_t c = piece.at(k).unicode();
            if (c > 127) {
                ascii = false;
                break;
            }
            buf[k] = char(c);
        }
        if (!ascii)
            continue;
        int v = 0;
        const char *end = buf + piece.size();
        const char *first = buf + (buf[0] == '+' ? 1 : 0);
        const auto [ptr, ec] = std::from_chars(first, end, v);
        if (ec != std::errc() || ptr != end || first == end)
            continue;
        // A fourth number means the text is no plain date.
        if (count == 3)
            return false;
        parts[count++] = v;
    }
    if (count != 3)
        return false;
    year = parts[0];
    month = parts[1];
    day = parts[2];
    return true;
}

Birthdays birthdays(const QList<Album> &albums, const QDateTime &now) {
    const QDate today = now.toLocalTime().date();
    const int thisYear = today.year();
    const bool leap = QDate::isLeapYear(thisYear);
    Birthdays out;
    for (const Album &a : albums) {
        if (!a.released)
            continue;
        int y = 0, m = 0, d = 0;
        // Years from this one on are dropped, so `years` is at least 1.
        if (!releaseParts(*a.released, y, m, d) || y >= thisYear)
            continue;
        if (m == 2 && d == 29 && !leap)
            d = 28;
        const QDate date(thisYear, m, d);
        // Must come before the distance: daysTo() gives 0 for an invalid date, which would file 31
        // April under today.
        if (!date.isValid())
            continue;
        // Only the few inside the window are copied.
        const qint64 distance = today.daysTo(date);
        // With today 1 March 2025, an album of 29 February 1996 falls on 28 February: distance -1,
        // so nearby with 29 years.
        if (distance == 0)
            out.today.append(Birthday{a, date, thisYear - y});
        else if (distance >= -3 && distance <= 3)
            out.nearby.append(Birthday{a, date, thisYear - y});
    }
    // Stable, so albums of equal age keep the order of the input list.
    std::stable_sort(out.today.begin(), out.today.end(),
                     [](const Birthday &x, const Birthday &y) { return x.years > y.years; });
    std::stable_sort(out.nearby.begin(), out.nearby.end(), [](const Birthday &x, const Birthday &y) {
        if (x.date != y.date)
            return x.date < y.date;
        return x.years > y.years;
    });
    return out;
}
