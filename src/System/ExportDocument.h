#pragma once
// The backup as a file: the encoded document's bytes, read from and written to the file the listener
// picked. Writing replaces the file atomically. GUI thread.
#include <QByteArray>
#include <QString>

struct ExportDocument {
    QByteArray data;

    // The file's contents (empty when it has none). Throws PlainError when it cannot be read.
    static ExportDocument read(const QString &path);
    // Throws PlainError when it cannot be written; the old file then stays as it was.
    void write(const QString &path) const;
};
