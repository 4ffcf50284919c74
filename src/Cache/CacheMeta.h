#pragma once
// The metadata file of one cached media file (".meta" beside its ".data"). Any thread.
#include <QByteArray>
#include <QString>
#include <optional>

struct CacheMeta {
    // The largest file the cache takes (1 TiB): a server stating more is lying, and block
    // arithmetic stays far from overflow below it.
    static constexpr qint64 maxLength = qint64(1) << 40;

    qint64 length = -1;  // total bytes of the remote file; -1 while unknown
    QString bits;        // block bitmap, Base64 (see Bits)
    bool pinned = false; // belongs to a download: never evicted
    qint64 access = 0;   // last save, ms since 1970 UTC

    // All four keys are required, and the length is -1 or within maxLength; anything else reads as
    // no metadata.
    static std::optional<CacheMeta> decode(const QByteArray &json);
    static std::optional<CacheMeta> read(const QString &path);
    QByteArray encode() const;
    // Atomic replace; false when it could not be written.
    bool write(const QString &path) const;
};
