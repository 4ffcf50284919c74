/*
 * Turns a local thumb into a file address in two stages: the name is checked as text first, then
 * the disk is asked what it really refers to.
 */
#include "Plex/LocalArt.h"

#include "Core/Paths.h"

#include <QDir>
#include <QFileInfo>

QString LocalArt::directory() { return QDir(Paths::appSupport()).filePath(QStringLiteral("playlist-art")); }

bool LocalArt::isPlainName(const QString &name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.contains(QChar(0));
}

std::optional<QUrl> LocalArt::url(const QString &thumb, const QString &dir) {
    if (!isLocal(thumb))
        return std::nullopt;
    const QString name = thumb.mid(prefix.size());
    if (!isPlainName(name))
        return std::nullopt;
    const QFileInfo file(QDir(dir).filePath(name));
    if (!file.isFile())
        return std::nullopt;
    // A link may name a file elsewhere: the resolved file must still sit in the covers directory.
    const QString real = file.canonicalFilePath();
    // The directory is resolved too, since its own path may run through a link and would then
    // never equal the file's resolved parent. An empty result means the path could not be
    // resolved.
    const QString home = QDir(dir).canonicalPath();
    if (real.isEmpty() || home.isEmpty() || QFileInfo(real).absolutePath() != home)
        return std::nullopt;
    return QUrl::fromLocalFile(file.absoluteFilePath());
}
