#pragma once
// The group directory the app and the widget program share: "defaults.json" holding the snapshot under
// "widgetSnapshot", and "art.jpg" beside it. The directory is private (0700), its files 0600. Reads never
// fail loudly: anything unreadable is the empty snapshot or no picture. Any thread.
#include "Shared/WidgetSnapshot.h"

#include <QImage>
#include <QString>
#include <optional>

namespace WidgetStore {

inline const QString defaultsName = QStringLiteral("defaults.json");
inline const QString snapshotKey = QStringLiteral("widgetSnapshot");
inline const QString artName = QStringLiteral("art.jpg");
// Larger files are not ours: no honest snapshot comes near this.
constexpr qint64 maxDefaultsBytes = 1 << 20;
// Decoding budget of "art.jpg" in MB; a 900 x 900 picture needs about 3.
constexpr int artAllocationMb = 8;

// The group directory (Paths::group()).
QString group();
QString defaultsPath(const QString &dir);
// "art.jpg" in `dir`; nothing when there is no directory. The file need not exist.
std::optional<QString> artPath(const QString &dir);

// Writes the snapshot; false when it could not (nothing is reported). Built into the app only: the
// widget program never writes.
bool save(const WidgetSnapshot &snap, const QString &dir);
// Writes the picture's JPEG bytes as "art.jpg". App only.
bool saveArt(const QByteArray &jpeg, const QString &dir);

// The stored snapshot, or the empty one when there is none or it does not read.
WidgetSnapshot load(const QString &dir);
// The picture of `snap.art`: none when the snapshot names no artwork or the file does not decode
// within the budget.
QImage loadArt(const WidgetSnapshot &snap, const QString &dir);

} // namespace WidgetStore
