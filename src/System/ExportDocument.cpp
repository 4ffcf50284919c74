/*
 * Reads and writes a backup's bytes, turning failed file operations into exceptions; the
 * PlainError texts name the file without its directory.
 */
#include "System/ExportDocument.h"

#include "Core/AtomicFile.h"
#include "Core/PlainError.h"
#include "Core/RegularFile.h"
#include "System/BackupError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ExportDocument ExportDocument::read(const QString &path) {
    const QString name = QFileInfo(path).fileName();
    RegularFile::Result r = RegularFile::read(path, maxBytes);
    // Each failing status throws, so the code after the switch runs only for a completed read, and
    // r.data can be moved out.
    switch (r.status) {
    case RegularFile::Status::read:
        break;
    case RegularFile::Status::notRegular:
    case RegularFile::Status::tooLarge:
        throw BackupError(BackupError::Kind::notAnExport);
    case RegularFile::Status::cannotOpen:
        throw PlainError(QStringLiteral("Couldn't open ") + name + u'.');
    case RegularFile::Status::readFailed:
        throw PlainError(QStringLiteral("Couldn't read ") + name + u'.');
    }
    ExportDocument doc;
    doc.data = std::move(r.data);
    return doc;
}

void ExportDocument::write(const QString &path) const {
    QString error;
    // The text in error ends the message, after the file's name.
    if (!AtomicFile::write(path, data, &error))
        throw PlainError(QStringLiteral("Couldn't save ") + QFileInfo(path).fileName() + QStringLiteral(": ") + error);
}
