#include "System/ExportDocument.h"

#include "Core/AtomicFile.h"
#include "Core/PlainError.h"
#include "System/BackupError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ExportDocument ExportDocument::read(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    // Opened without blocking and checked on the open descriptor, so a pipe never stalls the caller and a
    // file swapped after a check by name is still caught.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EISDIR || errno == ENXIO)
            throw BackupError(BackupError::Kind::notAnExport);
        throw PlainError(QStringLiteral("Couldn't open ") + name + u'.');
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        throw BackupError(BackupError::Kind::notAnExport);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw PlainError(QStringLiteral("Couldn't open ") + name + u'.');
    }
    ExportDocument doc;
    doc.data = file.read(maxBytes + 1); // a file that grew since the check is still bounded
    if (file.error() != QFileDevice::NoError)
        throw PlainError(QStringLiteral("Couldn't read ") + name + u'.');
    if (doc.data.size() > maxBytes)
        throw BackupError(BackupError::Kind::notAnExport);
    return doc;
}

void ExportDocument::write(const QString &path) const {
    QString error;
    if (!AtomicFile::write(path, data, &error))
        throw PlainError(QStringLiteral("Couldn't save ") + QFileInfo(path).fileName() + QStringLiteral(": ") + error);
}
