#pragma once
// The A-Z index of a list: each title's letter, each letter's first row, the letter under a touch of
// the bar and the row a letter jumps to. Pure functions. Any thread.
#include <QChar>
#include <QString>
#include <QStringList>
#include <array>

namespace LetterIndex {

// "A" to "Z", then "#".
inline constexpr int letterCount = 27;
QChar letterAt(int i);
// A title's letter: leading white space skipped, one leading "The " dropped (exactly so), the first
// grapheme composed and upper-cased; A to Z stand for themselves, everything else (and nothing) is "#".
QChar letterOf(const QString &title);
// Where in 0..26 a letter stands; -1 for no letter of the bar.
int slotOf(QChar letter);

// The first row of each letter, -1 for a letter no title has.
using Firsts = std::array<int, letterCount>;
Firsts firstRows(const QStringList &titles);
// The letter under a touch `y` from the column's top; a finger above the column gives "A", below it
// "#". A column of zero or non-finite height, or a non-finite touch, gives none (-1).
int slotAt(double y, double columnHeight);
// The row the letter at `slot` jumps to: its first row, else that of the next letter in bar order that
// has one; -1 when none has.
int jumpRow(const Firsts &firsts, int slot);

} // namespace LetterIndex
