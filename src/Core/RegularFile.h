#pragma once
// Reading a file someone else may have put in place: opened without blocking and checked on the open
// descriptor, so a pipe or a device never stalls the reader and a file swapped after a check by name is
// still caught. Any thread.
#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

namespace RegularFile {
enum class Status { read, cannotOpen, notRegular, tooLarge, readFailed };
struct Result {
    Status status = Status::cannotOpen;
    QByteArray data; // when read
};
// The whole of the regular file at `path`, at most `maxBytes` long.
Result read(const QString &path, qint64 maxBytes);
// Opens the regular file at `path` into `file` with `mode` (read, write, append, unbuffered); a mode that
// writes makes a missing file. False when it is not opened, with why in `why` (cannotOpen or notRegular).
bool open(const QString &path, QIODevice::OpenMode mode, QFile &file, Status *why = nullptr);
} // namespace RegularFile
