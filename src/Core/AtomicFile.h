#pragma once
// The one atomic file writer: readers see the old file or the new one, never a torn one. Any thread.
#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace AtomicFile {
// Replaces `path` with `data` (temporary file, flush to disk, rename); makes missing parent directories.
// `permissions`, when given, are set on the new file before it takes the name.
// False with a reason when any step fails (a full disk, a pipe or a link to a device in the file's place);
// the old file is then untouched.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr,
           QFileDevice::Permissions permissions = {});
}
