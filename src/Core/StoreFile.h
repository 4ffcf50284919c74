#pragma once
// Reading one of the program's own stores at start: whatever is in its place (a pipe, a link to a device,
// a file grown past any real size) neither blocks nor exhausts the start, and is said in the log. Any thread.
#include <QByteArray>
#include <QString>
#include <optional>

namespace StoreFile {
// The bytes of the regular file at `path`; none when it is missing or can't be read as a store, with an
// E line under `tag` unless it is simply missing. A file past `maxBytes` is moved aside (AsideCopy's
// name) so the next save can't destroy it; anything else in its place is left alone.
std::optional<QByteArray> read(const QString &path, qint64 maxBytes, const QString &tag);
} // namespace StoreFile
