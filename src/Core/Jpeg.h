#pragma once
// Images as JPEG bytes: covers for the desktop, stem playlists and the cropper. Any thread.
#include <QByteArray>
#include <QImage>

namespace Jpeg {
// `image` encoded at `quality` (0-100), alpha dropped; empty when it cannot be encoded.
QByteArray encode(const QImage &image, int quality);
} // namespace Jpeg
