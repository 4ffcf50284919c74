#include "System/ExportDocument.h"

#include "Core/AtomicFile.h"
#include "Core/PlainError.h"

#include <QFile>
#include <QFileInfo>

ExportDocument ExportDocument::read(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlainError(QStringLiteral("Couldn't open ") + QFileInfo(path).fileName() + u'.');
    ExportDocument doc;
    doc.data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw PlainError(QStringLiteral("Couldn't read ") + QFileInfo(path).fileName() + u'.');
    return doc;
}

void ExportDocument::write(const QString &path) const {
    QString error;
    if (!AtomicFile::write(path, data, &error))
        throw PlainError(QStringLiteral("Couldn't save ") + QFileInfo(path).fileName() + QStringLiteral(": ") + error);
}
