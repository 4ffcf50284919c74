/*
 * Reduces names to forms that can be compared: fold() strips nonspacing marks and case, letterOf()
 * turns the result into an index letter, and norm() into words parted by single spaces. Text is
 * walked as UCS-4, so a character outside the basic plane is classed whole, not as two surrogates.
 */
#include "System/CarTree.h"

#include <QStringView>

namespace {

bool alnum(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

namespace CarTree {

QString trimBlanks(const QString &s) {
    qsizetype a = 0, b = s.size();
    auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    while (a < b && blank(s[a]))
        ++a;
    while (b > a && blank(s[b - 1]))
        --b;
    return s.mid(a, b - a);
}

// Decomposing first splits an accented letter into base and mark, so dropping the mark leaves the
// base: "Été" becomes "ete".
QString fold(const QString &text) {
    const QString nfd = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(nfd.size());
    for (char32_t c : QStringView(nfd).toUcs4()) {
        if (QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        out += QString::fromUcs4(&c, 1);
    }
    // Case folding may leave decomposable letters again (e.g. from compatibility forms): compose back.
    return out.toCaseFolded().normalized(QString::NormalizationForm_C);
}

// The first character that passes alnum() decides: "(Étude)" skips the bracket and gives "E",
// while "7 Days" gives "#".
QString letterOf(const QString &name) {
    const QString folded = fold(trimBlanks(name));
    for (char32_t c : QStringView(folded).toUcs4()) {
        if (!alnum(c))
            continue;
        const QString upper = QString::fromUcs4(&c, 1).toUpper();
        if (upper.size() == 1 && upper[0] >= u'A' && upper[0] <= u'Z')
            return upper;
        return QStringLiteral("#");
    }
    return QStringLiteral("#");
}

QString norm(const QString &text) {
    const QString lower = fold(text).toLower();
    QString kept;
    kept.reserve(lower.size());
    for (char32_t c : QStringView(lower).toUcs4()) {
        // Other characters vanish without leaving a space: "AC/DC  Live" becomes "acdc live", and
        // a tab between words joins them.
        if (c == U' ' || alnum(c))
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.split(u' ', Qt::SkipEmptyParts).join(u' ');
}

} // namespace CarTree
