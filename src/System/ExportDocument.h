#pragma once
// The backup as a file: the encoded document's bytes, read from and written to the file the listener
// picked. Writing replaces the file atomically. GUI thread.
#include <QByteArray>
#include <QString>

struct ExportDocument {
    QByteArray data;

    // No export comes near this size; a bigger file is refused before it is read.
    static constexpr qint64 maxBytes = qint64(128) << 20;

    // The file's contents (empty when it has none). Throws BackupError (not an export) before reading
    // anything when the path is no regular file (a directory, a pipe, a device) or holds more than
    // maxBytes; PlainError when it cannot be opened or read.
    static ExportDocument read(const QString &path);
    // Throws PlainError when it cannot be written; the old file then stays as it was.
    void write(const QString &path) const;
};
