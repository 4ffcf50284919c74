#include "Cache/MediaError.h"

MediaError MediaError::httpStatus(int status, const QUrl &url) {
    return MediaError(QStringLiteral("HTTP %1 fetching media from %2").arg(status).arg(where(url)));
}

MediaError MediaError::transport(const QString &what, const QUrl &url) {
    return MediaError(what + QStringLiteral(" fetching media from ") + where(url));
}

QString MediaError::where(const QUrl &url) {
    QString s = url.host().isEmpty() ? QStringLiteral("?") : url.host();
    if (url.port() != -1)
        s += QLatin1Char(':') + QString::number(url.port());
    return s + url.path();
}
