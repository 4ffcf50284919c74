#include "Core/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

bool open(const QString &path, QIODevice::OpenMode mode, QFile &file, Status *why) {
    const auto refuse = [why](Status s) {
        if (why)
            *why = s;
        return false;
    };
    const bool reads = mode & QIODevice::ReadOnly, writes = mode & QIODevice::WriteOnly;
    int flags = O_NONBLOCK | O_CLOEXEC;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (writes)
        flags |= O_CREAT;
    if (mode & QIODevice::Append)
        flags |= O_APPEND;
    // A pipe without a reader refuses a writer that won't wait (ENXIO) instead of stalling it.
    const int fd = ::open(QFile::encodeName(path).constData(), flags, 0666);
    if (fd < 0)
        return refuse(errno == EISDIR || errno == ENXIO ? Status::notRegular : Status::cannotOpen);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(Status::notRegular);
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refuse(Status::cannotOpen);
    }
    return true;
}

Result read(const QString &path, qint64 maxBytes) {
    QFile file;
    Status why = Status::cannotOpen;
    if (!open(path, QIODevice::ReadOnly, file, &why))
        return {why, {}};
    const qint64 size = file.size();
    if (size > maxBytes)
        return {Status::tooLarge, {}};
    // Read what the file holds, not the cap: a read of `maxBytes` sets aside that much at once. A file
    // that grew since the check is read on, still bounded.
    Result r{Status::read, {}};
    qint64 want = size + 1;
    while (r.data.size() <= maxBytes) {
        const QByteArray part = file.read(std::min(want, maxBytes + 1 - r.data.size()));
        if (part.isEmpty())
            break;
        r.data += part;
        want = qint64(64) << 10;
    }
    if (file.error() != QFileDevice::NoError)
        return {Status::readFailed, {}};
    if (r.data.size() > maxBytes)
        return {Status::tooLarge, {}};
    return r;
}

} // namespace RegularFile
