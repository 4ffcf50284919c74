/*
 * Strips tabs and spaces from both ends of a text and counts its grapheme clusters, stepping over
 * QString's UTF-16 units.
 */
#include "UI/SearchRadioDownloads/FieldText.h"

#include <QTextBoundaryFinder>

namespace {
bool trimmable(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }
} // namespace

QString FieldText::trimmed(const QString &text) {
    qsizetype from = 0, to = text.size();
    while (from < to && trimmable(text.at(from)))
        ++from;
    // Stopping at from lets an all-blank text end as an empty string.
    while (to > from && trimmable(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

int FieldText::graphemes(const QString &text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}
