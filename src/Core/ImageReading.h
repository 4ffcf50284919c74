#pragma once
// Pictures from files and answers, read within one decode limit. Qt keeps a single allocation limit
// for the whole process: each program sets it once at start and no reader changes it; a large picture
// is read scaled in the decoder instead. install() on the GUI thread before any reading; the rest any thread.
#include <QImage>

class QImageReader;

namespace ImageReading {
// The decode limit of both programs: a 48-megapixel photo read at full size fits.
constexpr int allocationLimitMb = 256;
void install();
// The picture `reader` holds, the turn of its EXIF orientation applied, scaled while decoding so its
// longer side is at most `maxSide` (the turn keeps the longer side); null when unreadable.
QImage readFitting(QImageReader &reader, int maxSide);
QImage readFitting(const QString &path, int maxSide);
} // namespace ImageReading
