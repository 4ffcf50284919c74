#include "Plex/NameOrder.h"

#include <QLocale>

namespace NameOrder {

QCollator collator() {
    // The C locale collates code points as they are (no case folding, no numbers): use the neutral
    // order there instead.
    const QLocale here;
    QCollator c{here.language() == QLocale::C ? QLocale(QLocale::English) : here};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(true);
    return c;
}

} // namespace NameOrder
