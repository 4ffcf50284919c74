#include "Shared/WidgetStore.h"
#include "Core/Paths.h"
#include "Core/RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

namespace WidgetStore {

QString group() { return Paths::group(); }

QString defaultsPath(const QString &dir) { return QDir(dir).filePath(defaultsName); }

std::optional<QString> artPath(const QString &dir) {
    if (dir.isEmpty())
        return std::nullopt;
    return QDir(dir).filePath(artName);
}

WidgetSnapshot load(const QString &dir) {
    if (dir.isEmpty())
        return {};
    // Anything may sit in the shared folder: a pipe there must not hang the widget program.
    const RegularFile::Result file = RegularFile::read(defaultsPath(dir), maxDefaultsBytes);
    if (file.status != RegularFile::Status::read)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.data);
    const QJsonValue v = doc.object().value(snapshotKey);
    if (!v.isString())
        return {};
    return WidgetSnapshot::fromJson(v.toString().toUtf8()).value_or(WidgetSnapshot{});
}

QImage loadArt(const WidgetSnapshot &snap, const QString &dir) {
    const std::optional<QString> path = artPath(dir);
    if (!snap.art || !path)
        return {};
    const RegularFile::Result file = RegularFile::read(*path, qint64(artAllocationMb) << 20);
    if (file.status != RegularFile::Status::read)
        return {};
    QBuffer bytes;
    bytes.setData(file.data);
    bytes.open(QIODevice::ReadOnly);
    QImageReader reader(&bytes);
    // The budget is checked against the picture's stated size: the decode limit is the process's, set once.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > qint64(artAllocationMb) << 20)
        return {};
    return reader.read(); // null when unreadable
}

} // namespace WidgetStore
