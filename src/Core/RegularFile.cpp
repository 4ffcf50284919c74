#include "Core/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

Result read(const QString &path, qint64 maxBytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno == EISDIR || errno == ENXIO ? Status::notRegular : Status::cannotOpen, {}};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {Status::notRegular, {}};
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return {Status::tooLarge, {}};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {Status::cannotOpen, {}};
    }
    // Read what the file holds, not the cap: a read of `maxBytes` sets aside that much at once. A file
    // that grew since the check is read on, still bounded.
    Result r{Status::read, {}};
    qint64 want = st.st_size + 1;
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
