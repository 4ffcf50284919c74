/*
 * Cuts text to a limit that counts the ellipsis: eight letters at limit 5 become four and the
 * ellipsis.
 */
#include "Core/ShortText.h"

namespace ShortText {

QString clip(const QString &text, qsizetype most) {
    if (text.size() <= most)
        return text;
    qsizetype cut = std::max<qsizetype>(most - 1, 0);
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

} // namespace ShortText
