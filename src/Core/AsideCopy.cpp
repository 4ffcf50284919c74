/*
 * Preserves an undecodable file under a timestamped name beside it, by writing the given bytes to
 * a new file or by renaming the original. Both ways get their name from freeName() and return it
 * without the directory, or empty when nothing was made.
 */
#include "Core/AsideCopy.h"

#include "Core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AsideCopy {

QString freeName(const QString &path) {
    const QString stamped =
        path + QStringLiteral(".bad-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stamped;
    // The first clash within a second gives the suffix "-2", the next "-3".
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stamped + u'-' + QString::number(n);
    return aside;
}

QString moveAside(const QString &path, const QString &tag) {
    const QString aside = freeName(path);
    if (!QFile::rename(path, aside)) {
        Log::e(tag, QFileInfo(path).fileName() + QStringLiteral(" could not be moved aside"));
        return {};
    }
    return QFileInfo(aside).fileName();
}

QString keep(const QString &path, const QByteArray &bytes, const QString &tag) {
    const QFileInfo info(path);
    // Once for the same bytes: every launch reads the same broken file until a save replaces it.
    const QStringList asides = info.dir().entryList({info.fileName() + QStringLiteral(".bad-*")}, QDir::Files);
    for (const QString &name : asides) {
        QFile aside(info.dir().filePath(name));
        // A copy that cannot be opened counts as different, so the bytes are written again rather
        // than lost.
        if (aside.open(QIODevice::ReadOnly) && aside.readAll() == bytes)
            return {};
    }
    const QString aside = freeName(path);
    QFile out(aside);
    // NewOnly refuses a name taken since freeName() looked, so no earlier copy is overwritten; the
    // size check and flush() catch a partial write.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        Log::e(tag, info.fileName() + QStringLiteral(" does not decode and could not be copied aside"));
        return {};
    }
    const QString name = QFileInfo(aside).fileName();
    Log::e(tag, info.fileName() + QStringLiteral(" does not decode; kept a copy as ") + name);
    return name;
}

} // namespace AsideCopy
