/*
 * Maps titles to the slots of a letter bar and touches on the bar back to rows. firstRows() runs
 * each title through letterOf() and slotOf(); slotAt() and jumpRow() then lead from a touch to a
 * row.
 */
#include "UI/Library/LetterIndex.h"

#include <QTextBoundaryFinder>
#include <cmath>

namespace LetterIndex {

QChar letterAt(int i) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ#");
    return i >= 0 && i < letterCount ? letters.at(i) : QChar();
}

QChar letterOf(const QString &title) {
    // Unicode white space, line breaks and the astral-free separators alike.
    qsizetype start = 0;
    while (start < title.size() && title.at(start).isSpace())
        ++start;
    if (QStringView(title).mid(start).startsWith(QLatin1String("The ")))
        start += 4;
    // A title of white space alone, or just "The ", ends here.
    if (start >= title.size())
        return u'#';
    const QString rest = title.mid(start);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    const qsizetype end = graphemes.toNextBoundary();
    // Composing first makes "E" plus a combining accent the same as "É": both give "#", not "E".
    const QString first = rest.left(end > 0 ? end : 1).normalized(QString::NormalizationForm_C).toUpper();
    const QChar c = first.isEmpty() ? QChar() : first.at(0);
    return c >= u'A' && c <= u'Z' ? c : QChar(u'#');
}

int slotOf(QChar letter) {
    if (letter >= u'A' && letter <= u'Z')
        return letter.unicode() - u'A';
    return letter == u'#' ? letterCount - 1 : -1;
}

Firsts firstRows(const QStringList &titles) {
    Firsts firsts;
    firsts.fill(-1);
    for (int row = 0; row < titles.size(); ++row) {
        // letterOf() returns only A to Z or "#", so the slot is never -1 here.
        int &slot = firsts[size_t(slotOf(letterOf(titles.at(row))))];
        if (slot < 0)
            slot = row;
    }
    return firsts;
}

int slotAt(double y, double columnHeight) {
    if (!std::isfinite(y) || !std::isfinite(columnHeight) || columnHeight <= 0)
        return -1;
    // A touch at 105 in a column of 270 gives 10.5, so slot 10, "K".
    const double at = std::floor(y / columnHeight * letterCount);
    if (at < 0)
        return 0;
    return at >= letterCount ? letterCount - 1 : int(at);
}

int jumpRow(const Firsts &firsts, int slot) {
    if (slot < 0)
        return -1;
    for (int i = slot; i < letterCount; ++i)
        if (firsts[size_t(i)] >= 0)
            return firsts[size_t(i)];
    return -1;
}

} // namespace LetterIndex
