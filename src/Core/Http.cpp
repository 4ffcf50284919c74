#include "Core/Http.h"
#include "Core/Attempt.h"
#include "Core/CancelledError.h"
#include "Core/ContentCoding.h"
#include "Core/HttpError.h"
#include "Core/Log.h"
#include "Core/OfflineCache.h"
#include "Core/OnPool.h"
#include "Core/TransportError.h"
#include "Core/Url.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroNetworkReply>
#include <algorithm>
#include <cmath>

namespace {
const QString httpTag = QStringLiteral("http");

// Qt reports an HTTP status it dislikes as an error of these kinds; the reply is still an answer.
bool isStatusError(QNetworkReply::NetworkError e) {
    const int c = int(e);
    return (c >= 201 && c <= 299) || (c >= 401 && c <= 499) || e == QNetworkReply::ProtocolInvalidOperationError ||
           e == QNetworkReply::ProxyAuthenticationRequiredError || e == QNetworkReply::InsecureRedirectError;
}

// Cache files are read on the pool: one can be large.
QFuture<std::optional<QByteArray>> readLater(const std::shared_ptr<OfflineCache> &cache, const QString &file) {
    return QtConcurrent::run([cache, file] { return cache->read(file); });
}

// The most of a body taken on the request's thread at a time; parts of a body up to joinHereBytes are
// joined there, a larger one on the pool.
constexpr qint64 readChunkBytes = qint64(256) << 10;
constexpr qint64 joinHereBytes = qint64(256) << 10;

// Takes at most readChunkBytes of what has arrived. A body of announced length is read into one buffer of
// that size, so it needs no joining at the end.
void readChunk(QNetworkReply *reply, QByteArrayList &parts, qint64 limit) {
    if (parts.isEmpty()) {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > readChunkBytes && length <= limit) {
            parts.append(QByteArray());
            parts.back().reserve(qsizetype(length));
        }
    }
    const qint64 n = std::min(reply->bytesAvailable(), readChunkBytes);
    if (n <= 0)
        return;
    if (!parts.isEmpty() && parts.back().capacity() - parts.back().size() >= n) {
        QByteArray &into = parts.back();
        const qsizetype at = into.size();
        into.resize(at + qsizetype(n));
        into.resize(at + qsizetype(std::max<qint64>(0, reply->read(into.data() + at, n))));
    } else {
        parts.append(reply->read(n));
    }
}

int toMs(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    return seconds >= 86400 ? 86400 * 1000 : int(std::lround(seconds * 1000));
}
} // namespace

Http::Http(double connectTimeout, double readTimeout, const QString &offlineCache, QObject *parent)
    : QObject(parent), nam_(new QNetworkAccessManager(this)),
      requestTimeoutMs_(std::max(toMs(connectTimeout), toMs(readTimeout))) {
    nam_->setCache(nullptr);
    // Requests carry tokens in headers and queries: a redirect may not take them to another origin.
    nam_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    if (!offlineCache.isEmpty())
        cache_ = std::make_shared<OfflineCache>(offlineCache);
}

Http::~Http() {
    // A request still under way ends now, as cancelled: the coroutine awaiting it resumes and unwinds
    // here rather than wait forever on a reply that goes with the manager (its frame, and every frame
    // awaiting it, would never be freed).
    for (QNetworkReply *reply : nam_->findChildren<QNetworkReply *>())
        if (!reply->isFinished())
            reply->abort();
}

QString Http::cacheFile(const HttpRequest &request) const { return cache_ ? cache_->fileFor(request) : QString(); }

QString Http::statusMessage(int status, const QUrl &url) {
    const QString host = url.host().isEmpty() ? QStringLiteral("server") : url.host();
    return QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(" from ") + host;
}

QCoro::Task<HttpResponse> Http::session(HttpRequest request) {
    request.cancel.check();
    const QString where = Url::describe(request.url);
    const QString scheme = request.url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https")
        // Only web addresses: a server-given "file:" or "data:" address must not read local data.
        throw TransportError(QNetworkReply::ProtocolUnknownError, false,
                             TransportError::text(QNetworkReply::ProtocolUnknownError, false));

    QNetworkRequest nr(request.url);
    // Asked for here, a compressed body comes as sent and is decoded below: Qt would decode it itself but
    // take a stream cut short, or one missing its check value, for a shorter body.
    if (!request.hasHeader("Accept-Encoding"))
        nr.setRawHeader("Accept-Encoding", ContentCoding::accepted.toByteArray());
    for (const auto &[name, value] : request.headers)
        nr.setRawHeader(name, value);
    nr.setPriority(request.priority);
    nr.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    nr.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    const QByteArray verb = request.verb();
    // A null body sends none at all (no Content-Length); an empty one sends "Content-Length: 0".
    QNetworkReply *reply = verb == "GET" && request.body.isEmpty() ? nam_->get(nr)
                           : request.body.isNull()                 ? nam_->sendCustomRequest(nr, verb)
                                                                   : nam_->sendCustomRequest(nr, verb, request.body);

    // Qt reports its own transfer time-out as a cancel, so time-outs are ours: the idle timer restarts
    // on every sign of progress, the whole timer bounds the whole answer and the rate timer ends one that
    // trickles in after its head. All die with the reply.
    struct Flags {
        bool timedOut = false;
        bool cancelled = false;
        bool tooLarge = false;
        qint64 received = 0;
        qint64 sent = 0;
        qint64 movedAtCheck = 0; // received + sent when the rate was last checked
    };
    const AnswerLimits limits = limits_;
    auto flags = std::make_shared<Flags>();
    const int idleMs = request.timeoutMs > 0 ? request.timeoutMs : requestTimeoutMs_;
    auto *idle = new QTimer(reply);
    idle->setSingleShot(true);
    auto *whole = new QTimer(reply);
    whole->setSingleShot(true);
    auto expire = [reply, flags] {
        if (reply->isFinished())
            return;
        flags->timedOut = true;
        reply->abort();
    };
    connect(idle, &QTimer::timeout, reply, expire);
    connect(whole, &QTimer::timeout, reply, expire);
    auto progress = [idle, idleMs] { idle->start(idleMs); };
    connect(reply, &QNetworkReply::downloadProgress, idle, progress);
    connect(reply, &QNetworkReply::uploadProgress, idle, progress);
    connect(reply, &QNetworkReply::metaDataChanged, idle, progress);
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [flags](qint64 received, qint64) { flags->received = received; });
    connect(reply, &QNetworkReply::uploadProgress, reply, [flags](qint64 sent, qint64) { flags->sent = sent; });
    if (limits.minBytesPerSec > 0 && limits.rateWindowMs > 0) {
        auto *rate = new QTimer(reply);
        rate->setInterval(limits.rateWindowMs);
        const qint64 leastPerWindow = std::max<qint64>(1, limits.minBytesPerSec * limits.rateWindowMs / 1000);
        connect(rate, &QTimer::timeout, reply, [flags, leastPerWindow, expire] {
            const qint64 moved = flags->received + flags->sent;
            if (moved - flags->movedAtCheck < leastPerWindow)
                expire();
            flags->movedAtCheck = moved;
        });
        // The server may think long before it answers (the idle timer bounds that); the rate counts from
        // the head on.
        connect(reply, &QNetworkReply::metaDataChanged, rate, [rate, flags] {
            if (rate->isActive())
                return;
            flags->movedAtCheck = flags->received + flags->sent;
            rate->start();
        });
    }
    // Every answer is held and decoded whole: a server must not make it endless.
    const qint64 limit = request.maxBytes > 0 ? std::min(request.maxBytes, maxAnswerBytes) : maxAnswerBytes;
    auto oversize = [reply, flags, limit](qint64 bytes) {
        if (bytes <= limit || reply->isFinished())
            return;
        flags->tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::downloadProgress, reply,
            [oversize](qint64 received, qint64) { oversize(received); });
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, oversize] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            oversize(length.toLongLong());
    });
    if (idleMs > 0)
        idle->start(idleMs);
    if (limits.deadlineMs > 0)
        whole->start(limits.deadlineMs);
    request.cancel.onCancel(reply, [reply, flags] {
        if (reply->isFinished())
            return;
        flags->cancelled = true;
        reply->abort();
    });

    // The body is taken as it arrives, at most readChunkBytes at a time (the network waits meanwhile): one
    // read of a large answer would hold this thread while it copied the whole of it.
    reply->setReadBufferSize(readChunkBytes);
    auto parts = std::make_shared<QByteArrayList>();
    // What is left after one piece is taken in a later turn of the loop, after the events waiting now.
    auto take = std::make_shared<std::function<void()>>();
    *take = [reply, parts, limit, again = std::weak_ptr(take)] {
        if (reply->isFinished())
            return; // the rest is read below
        readChunk(reply, *parts, limit);
        if (reply->bytesAvailable() > 0)
            QMetaObject::invokeMethod(
                reply,
                [again] {
                    if (const auto t = again.lock())
                        (*t)();
                },
                Qt::QueuedConnection);
    };
    connect(reply, &QIODevice::readyRead, reply, [take] { (*take)(); });

    co_await reply;
    idle->stop();
    whole->stop();
    for (QTimer *t : reply->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
        t->stop();
    reply->deleteLater(); // never deleted inside the coroutine that awaited it

    const QNetworkReply::NetworkError err = reply->error();
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    // A 2xx with an error is a body cut short or one Qt could not take: no answer.
    const bool statusAnswer = isStatusError(err) && statusAttr.isValid() && (status < 200 || status > 299);
    if (err != QNetworkReply::NoError && !statusAnswer) {
        // An answer came: its content was refused, the server is there.
        if (flags->tooLarge)
            throw TransportError::of(QNetworkReply::UnknownContentError, false, request.url,
                                     QStringLiteral("The server's answer is too large."));
        if (flags->cancelled || (err == QNetworkReply::OperationCanceledError && !flags->timedOut))
            throw CancelledError();
        const QString text = TransportError::text(err, flags->timedOut);
        Log::d(httpTag, QString::fromLatin1(verb) + u' ' + where + QStringLiteral(" failed: ") + text);
        throw TransportError::of(err, flags->timedOut, request.url);
    }
    HttpResponse out;
    out.status = status;
    out.headers = reply->rawHeaderPairs();
    out.url = reply->url();
    while (reply->bytesAvailable() > 0)
        readChunk(reply, *parts, limit);
    const QByteArray coding = reply->rawHeader("Content-Encoding");
    qint64 size = 0;
    for (const QByteArray &part : std::as_const(*parts))
        size += part.size();
    if (coding.isEmpty() && (parts->size() <= 1 || size <= joinHereBytes)) {
        out.body = parts->size() == 1 ? parts->first() : parts->join();
        co_return out;
    }
    // Joined and decoded on the pool: a body may be large (and is let go there too).
    auto joining = onPool([coding, parts, limit] {
        std::pair<ContentCoding::Outcome, QByteArray> r;
        const QByteArray body = parts->size() == 1 ? parts->first() : parts->join();
        parts->clear();
        r.first = ContentCoding::decode(coding, body, limit, r.second);
        if (r.first == ContentCoding::Outcome::plain)
            r.second = body;
        return r;
    });
    auto [outcome, body] = co_await std::move(joining);
    if (outcome == ContentCoding::Outcome::tooLarge)
        throw TransportError::of(QNetworkReply::UnknownContentError, false, request.url,
                                 QStringLiteral("The server's answer is too large."));
    if (outcome == ContentCoding::Outcome::broken) {
        Log::d(httpTag, QString::fromLatin1(verb) + u' ' + where +
                            QStringLiteral(" failed: a compressed body cut short or corrupt"));
        throw TransportError::of(QNetworkReply::UnknownContentError, false, request.url);
    }
    out.body = std::move(body);
    co_return out;
}

QCoro::Task<bool> Http::ok(HttpRequest request) {
    const std::optional<HttpResponse> r = co_await attempt(session(std::move(request)));
    co_return r && r->ok();
}

QCoro::Task<QByteArray> Http::data(HttpRequest request) {
    const QString file = cacheFile(request);
    std::shared_ptr<OfflineCache> cache = cache_;
    if (!file.isEmpty() && forceCache && forceCache()) {
        auto reading = readLater(cache, file);
        const std::optional<QByteArray> stored = co_await reading;
        if (stored)
            co_return *stored;
        throw HttpError(504, QStringLiteral("Offline, and not cached"));
    }

    HttpResponse answer;
    std::exception_ptr failure;
    try {
        answer = co_await session(request);
    } catch (const TransportError &) {
        if (file.isEmpty())
            throw;
        failure = std::current_exception(); // the cache is read below: no co_await inside a handler
    }
    if (failure) {
        auto reading = readLater(cache, file);
        const std::optional<QByteArray> stored = co_await reading;
        if (!stored)
            std::rethrow_exception(failure);
        Log::d(httpTag, QStringLiteral("GET ") + Url::describe(request.url) + QStringLiteral(" answered offline"));
        co_return *stored;
    }
    if (!answer.ok())
        throw HttpError(answer.status, statusMessage(answer.status, request.url));
    if (!file.isEmpty()) {
        auto writing = QtConcurrent::run([cache, file, body = answer.body, accept = request.accept] {
            if (!accept || accept(body))
                cache->write(file, body);
        });
        co_await writing;
    }
    co_return answer.body;
}
