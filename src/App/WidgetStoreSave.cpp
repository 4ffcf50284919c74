// The writing half of the widget store: only the app links it.
#include "Core/AtomicFile.h"
#include "Shared/WidgetStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace WidgetStore {

namespace {
const QFileDevice::Permissions privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The group directory, made private (0700) whether new or found.
bool ready(const QString &dir) {
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

bool save(const WidgetSnapshot &snap, const QString &dir) {
    if (!ready(dir))
        return false;
    const QJsonObject defaults{{snapshotKey, QString::fromUtf8(snap.toJson())}};
    return AtomicFile::write(defaultsPath(dir), QJsonDocument(defaults).toJson(QJsonDocument::Compact), nullptr,
                             privateFile);
}

bool saveArt(const QByteArray &jpeg, const QString &dir) {
    const std::optional<QString> path = artPath(dir);
    if (jpeg.isEmpty() || !path || !ready(dir))
        return false;
    return AtomicFile::write(*path, jpeg, nullptr, privateFile);
}

} // namespace WidgetStore
