#pragma once
// A request that got no answer: no route, refused, host not found, time-out, TLS failure, cut short.
// `kind` is Qt's classification; `timedOut` is set when the request layer's own time-out ended it.
// The message names host and port only. Any thread.
#include "Core/AppError.h"
#include <QNetworkReply>

class TransportError : public AppError {
public:
    TransportError(QNetworkReply::NetworkError kind, bool timedOut, QString message)
        : AppError(std::move(message)), kind_(kind), timedOut_(timedOut) {}
    // The listener-facing words for a failure of this kind.
    static QString text(QNetworkReply::NetworkError kind, bool timedOut);
    // The error of a request to `url` that failed so: its words (or `words`) and "(host:port)".
    static TransportError of(QNetworkReply::NetworkError kind, bool timedOut, const QUrl &url,
                             const QString &words = {});
    QNetworkReply::NetworkError kind() const noexcept { return kind_; }
    bool timedOut() const noexcept { return timedOut_; }

private:
    QNetworkReply::NetworkError kind_;
    bool timedOut_;
};
