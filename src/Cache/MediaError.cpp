#include "Cache/MediaError.h"
#include "Core/Url.h"

MediaError MediaError::httpStatus(int status, const QUrl &url) {
    return MediaError(QStringLiteral("HTTP %1 fetching media from %2").arg(status).arg(where(url)));
}

QString MediaError::where(const QUrl &url) {
    // The listener reads the path as the server names the file ("01 Song", not "01%20Song").
    return Url::describe(url.adjusted(QUrl::RemovePath), QStringLiteral("?")) + url.path(QUrl::FullyDecoded);
}
