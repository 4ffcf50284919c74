#pragma once
// What the listener typed into a field: without the space separators and tabs at its ends (line
// breaks stay, unlike QString::trimmed), and its length in user-perceived characters. Any thread.
#include <QString>

namespace FieldText {
QString trimmed(const QString &text);
int graphemes(const QString &text);
} // namespace FieldText
