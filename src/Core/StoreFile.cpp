/*
 * Turns each outcome of a size-limited file read into either the bytes or nothing, so the caller
 * can start without its store. A missing file stays silent, and the other failures log one line
 * here with the file's name but not its folder.
 */
#include "Core/StoreFile.h"

#include "Core/AsideCopy.h"
#include "Core/Log.h"
#include "Core/RegularFile.h"

#include <QFileInfo>

namespace StoreFile {

std::optional<QByteArray> read(const QString &path, qint64 maxBytes, const QString &tag) {
    RegularFile::Result r = RegularFile::read(path, maxBytes);
    const QString name = QFileInfo(path).fileName();
    switch (r.status) {
    case RegularFile::Status::read:
        return std::move(r.data);
    case RegularFile::Status::cannotOpen:
        // A link to nothing reads as missing too; only a file that is there and refuses is worth a line.
        if (QFileInfo::exists(path))
            Log::e(tag, name + QStringLiteral(" cannot be opened; starting without it"));
        return std::nullopt;
    case RegularFile::Status::notRegular:
        Log::e(tag,
               name + QStringLiteral(" is not a regular file (a pipe, a device or a folder); starting without it"));
        return std::nullopt;
    case RegularFile::Status::tooLarge: {
        // The move comes before the log line because that line names the new place; an empty name
        // leaves this part out.
        const QString aside = AsideCopy::moveAside(path, tag);
        // The shift turns bytes into whole MiB, rounded down: 268435456 prints as 256.
        Log::e(tag, name + QStringLiteral(" is larger than %1 MiB; starting without it").arg(maxBytes >> 20) +
                        (aside.isEmpty() ? QString() : QStringLiteral(", moved aside as ") + aside));
        return std::nullopt;
    }
    case RegularFile::Status::readFailed:
        Log::e(tag, name + QStringLiteral(" cannot be read; starting without it"));
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace StoreFile
