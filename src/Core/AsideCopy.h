#pragma once
// Keeps a stored file that no longer decodes: the next save would replace what the listener had. Any thread.
#include <QByteArray>
#include <QString>

namespace AsideCopy {
// "<path>.bad-<yyyyMMdd-HHmmss>", numbered when a copy of that second exists: the name keep() and
// moveAside() give.
QString freeName(const QString &path);
// Writes `bytes` (the content of `path`, or of the value stored under that name) to
// "<path>.bad-<yyyyMMdd-HHmmss>" with one E line under `tag`, unless an earlier copy already holds the
// same bytes. The name of the copy made, else empty.
QString keep(const QString &path, const QByteArray &bytes, const QString &tag);
// Renames `path` itself to the name keep() would give a copy (a file too large to copy or read); the new
// name, else empty with one E line under `tag`.
QString moveAside(const QString &path, const QString &tag);
}
