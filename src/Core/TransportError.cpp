/*
 * Builds the message of a failed request from Qt's error code, or from the caller's own words, and
 * adds the host in brackets. A time-out flag takes precedence over the code in both the wording
 * and the stored kind.
 */
#include "Core/TransportError.h"
#include "Core/Url.h"

QString TransportError::text(QNetworkReply::NetworkError e, bool timedOut) {
    if (timedOut || e == QNetworkReply::TimeoutError)
        return QStringLiteral("The request timed out.");
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Could not connect to the server.");
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return QStringLiteral("The network connection was lost.");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("The Internet connection appears to be offline.");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("A TLS error occurred and a secure connection to the server cannot be made.");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("Too many HTTP redirects.");
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("Unsupported URL.");
    case QNetworkReply::UnknownContentError:
        return QStringLiteral("The server's answer could not be decoded.");
    default:
        return QStringLiteral("A network error occurred.");
    }
}

TransportError TransportError::of(QNetworkReply::NetworkError kind, bool timedOut, const QUrl &url,
                                  const QString &words) {
    // The kind is stored as TimeoutError when the flag is set, whatever code came in, so kind()
    // and timedOut() agree. The path is taken off before describe(), which leaves out the query by
    // itself: a refused request to host "music" with port 8080 gives "Could not connect to the
    // server. (music:8080)".
    return TransportError(timedOut ? QNetworkReply::TimeoutError : kind, timedOut,
                          (words.isEmpty() ? text(kind, timedOut) : words) + QStringLiteral(" (") +
                              Url::describe(url.adjusted(QUrl::RemovePath)) + u')');
}
