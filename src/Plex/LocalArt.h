#pragma once
// Covers of stem playlists kept on this device: a thumb "local:<file name>" names a JPEG in the
// "playlist-art" directory of Application Support. Any thread (looks at the disk on every call).
#include <QString>
#include <QUrl>
#include <optional>

class LocalArt {
public:
    static inline const QString prefix = QStringLiteral("local:");

    // "playlist-art" under Application Support.
    static QString directory();
    static bool isLocal(const QString &thumb) { return thumb.startsWith(prefix); }
    // A name that can only mean a file directly in the covers directory.
    static bool isPlainName(const QString &name);
    // The file address of a local thumb, or nothing. The name must be a plain file name ("", ".", ".."
    // and anything holding a separator name nothing) of a regular file that really lies in `dir`, so a
    // thumb read from a file or a backup cannot point anywhere else.
    static std::optional<QUrl> url(const QString &thumb, const QString &dir = directory());
};
