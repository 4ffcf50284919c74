/*
 * Encodes an image as JPEG into memory through QImageWriter; a null image or a failed write gives
 * an empty array, never partial bytes.
 */
#include "Core/Jpeg.h"

#include <QBuffer>
#include <QImageWriter>

QByteArray Jpeg::encode(const QImage &image, int quality) {
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image))
        return {};
    return bytes;
}
