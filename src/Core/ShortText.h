#pragma once
// Text from outside (a request, a server, a file) cut to a length a line or a toast can lay out at
// once: a megabyte of it would hold the GUI thread for minutes. Any thread.
#include <QString>

namespace ShortText {
// `text` when it has at most `most` UTF-16 units, else its first ones (never half a surrogate pair)
// followed by an ellipsis.
QString clip(const QString &text, qsizetype most);
}
