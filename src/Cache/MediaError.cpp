#include "Cache/MediaError.h"
#include "Core/Url.h"

MediaError MediaError::httpStatus(int status, const QUrl &url) {
    return MediaError(QStringLiteral("HTTP %1 fetching media from %2").arg(status).arg(where(url)));
}

QString MediaError::where(const QUrl &url) { return Url::describe(url, QStringLiteral("?")); }
