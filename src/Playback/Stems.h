#pragma once
// Stem names: their fixed display and mixing order and their colours. Any thread (pure).
#include <QHash>
#include <QString>
#include <QStringList>

namespace Stems {

// The known stem names, in order.
const QStringList &order();
// The names by their place in order() (exact, case-sensitive); unknown names after all known ones,
// and equal keys in input order. Every input name comes out once, duplicates included.
QStringList sort(const QStringList &names);
// 0xRRGGBB of each known name.
const QHash<QString, quint32> &colors();
// A name's colour; unknown names (also a known name in other letter case) are grey.
quint32 color(const QString &name);

} // namespace Stems
