#include "Core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace AtomicFile {

bool write(const QString &path, const QByteArray &data, QString *error, QFileDevice::Permissions permissions) {
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create directory %1").arg(dir));
    // What is in place may be a pipe, or a link to a device, that someone else put there: the writer would
    // follow the link and replace the device itself.
    if (const QFileInfo existing(path); existing.exists() && !existing.isFile())
        return fail(QStringLiteral("%1 is not a regular file").arg(existing.fileName()));
    QSaveFile f(path);
    // Unbuffered: Qt 6.4 ignores a failed flush inside commit() and renames a short file over the old one
    // (a full disk), so every byte is written, and its failure seen, here.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(f.errorString());
    if (permissions && !f.setPermissions(permissions))
        return fail(f.errorString());
    for (qint64 done = 0; done < data.size();) {
        const qint64 n = f.write(data.constData() + done, data.size() - done);
        if (n <= 0) // the destructor removes the temporary file; the old one stays
            return fail(f.errorString().isEmpty() ? QStringLiteral("short write") : f.errorString());
        done += n;
    }
    // commit() syncs too but ignores the result: a delayed write error would still be renamed in.
    if (::fsync(f.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        f.cancelWriting();
        f.commit();
        return fail(why);
    }
    if (!f.commit())
        return fail(f.errorString());
    return true;
}

} // namespace AtomicFile
