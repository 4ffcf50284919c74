#include "Shared/WidgetStore.h"
#include "Core/Paths.h"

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
    QFile file(defaultsPath(dir));
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxDefaultsBytes)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(maxDefaultsBytes));
    const QJsonValue v = doc.object().value(snapshotKey);
    if (!v.isString())
        return {};
    return WidgetSnapshot::fromJson(v.toString().toUtf8()).value_or(WidgetSnapshot{});
}

QImage loadArt(const WidgetSnapshot &snap, const QString &dir) {
    const std::optional<QString> path = artPath(dir);
    if (!snap.art || !path)
        return {};
    QImageReader reader(*path);
    reader.setAllocationLimit(artAllocationMb);
    return reader.read(); // null when missing, unreadable or over the budget
}

} // namespace WidgetStore
