#pragma once
// The request layer of the server clients, with the offline response cache. GUI thread (its network
// manager lives there); forceCache may be read from the request's thread.
#include "Core/HttpRequest.h"
#include "Core/HttpResponse.h"
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class OfflineCache;

class Http : public QObject {
    Q_OBJECT
public:
    // Times in seconds. The request time-out (longest wait without progress) is the larger of the two;
    // every answer is also bounded whole by answerLimits(). `offlineCache` empty: no offline cache. There is no
    // in-memory URL cache: every request ignores locally cached data, so one could never answer.
    Http(double connectTimeout, double readTimeout, const QString &offlineCache, QObject *parent = nullptr);
    ~Http() override;

    // The body of a 2xx answer. GET requests may be answered by the offline cache: at once while
    // forceCache() says so, or when the network fails. Throws HttpError (other statuses; 504
    // "Offline, and not cached"), TransportError or CancelledError.
    QCoro::Task<QByteArray> data(HttpRequest request);
    // True for a 2xx answer, false for any other answer or failure; throws only CancelledError. The
    // offline cache takes no part.
    QCoro::Task<bool> ok(HttpRequest request);
    // The whole answer, whatever its status, straight from the network (no offline cache, no status
    // mapping). Throws TransportError or CancelledError.
    QCoro::Task<HttpResponse> session(HttpRequest request);

    // Set by the owner: while it returns true, cacheable requests are answered from the cache only.
    std::function<bool()> forceCache;

    // The offline cache file of `request`, or empty when it has none.
    QString cacheFile(const HttpRequest &request) const;
    int requestTimeoutMs() const { return requestTimeoutMs_; }

    // Bounds of every request as a whole, besides the wait without progress: a server that answers a
    // byte at a time would otherwise hold the request, and one of the few connections to its host, for
    // as long as it likes. These are library requests (media streams have their own network layer); an
    // answer ended so fails as a time-out.
    struct AnswerLimits {
        // From the request to the answer's last byte: a 64 MB answer at 1 Mbit/s still fits.
        int deadlineMs = 10 * 60 * 1000;
        // Once the answer's head has come, each window must bring at least this much.
        qint64 minBytesPerSec = 1024;
        int rateWindowMs = 20000;
    };
    AnswerLimits answerLimits() const { return limits_; }
    // Tests shorten them; requests already under way keep theirs.
    void setAnswerLimits(AnswerLimits limits) { limits_ = limits; }
    // The largest answer taken (64 MB, far above a page of a thousand items); a larger one fails with
    // a TransportError.
    static constexpr qint64 maxAnswerBytes = qint64(64) << 20;

    // "HTTP <status> from <host>" ("server" when the address has no host).
    static QString statusMessage(int status, const QUrl &url);

private:
    QNetworkAccessManager *nam_;
    std::shared_ptr<OfflineCache> cache_;
    int requestTimeoutMs_;
    AnswerLimits limits_;
};
