/*
 * Large pictures are shrunk by the decoder itself, from the size read before decoding; the path
 * overload only opens a reader.
 */
#include "Core/ImageReading.h"

#include <QImageReader>
#include <algorithm>

namespace ImageReading {

void install() { QImageReader::setAllocationLimit(allocationLimitMb); }

// With maxSide 1000, a stored 4000x3000 decodes at 1000x750; an unknown size or a maxSide of 0
// reads unscaled.
QImage readFitting(QImageReader &reader, int maxSide) {
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    const int longer = stored.isValid() ? std::max(stored.width(), stored.height()) : 0;
    if (longer > maxSide && maxSide > 0) {
        const double f = double(maxSide) / longer;
        reader.setScaledSize(QSize(std::max(1, int(stored.width() * f)), std::max(1, int(stored.height() * f))));
    }
    return reader.read();
}

QImage readFitting(const QString &path, int maxSide) {
    QImageReader reader(path);
    return readFitting(reader, maxSide);
}

} // namespace ImageReading
