#pragma once
// One request for Http: address, method, headers in order, body and per-request options. Any thread.
#include "Core/CancelToken.h"
#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QPair>
#include <QUrl>
#include <functional>

struct HttpRequest {
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpRequest() = default;
    explicit HttpRequest(QUrl url, QByteArray method = QByteArrayLiteral("GET"))
        : url(std::move(url)), method(std::move(method)) {}

    QUrl url;
    QByteArray method = QByteArrayLiteral("GET"); // empty counts as "GET"
    Headers headers;                              // sent in this order
    QByteArray body;                              // null: none at all; empty but not null: a zero length
    // Longest wait without any progress, in ms; 0: the instance's request time-out.
    int timeoutMs = 0;
    // Never read from or written to the offline cache: set on every answer that may carry a secret
    // (account service, sign-in, play reports, probes).
    bool neverCache = false;
    // The reader's test of a 2xx body: one it refuses (a portal's page instead of the server's answer)
    // is never kept offline, so it cannot replace a good copy. Runs on a pool thread; none keeps all.
    std::function<bool(const QByteArray &)> accept;
    // The largest answer taken, in bytes (decoded); 0: Http::maxAnswerBytes, which also bounds any other.
    // A larger one is cut off as it arrives and fails as too large.
    qint64 maxBytes = 0;
    QNetworkRequest::Priority priority = QNetworkRequest::NormalPriority;
    CancelToken cancel;

    // Replaces a header of that name (any case) or appends it.
    HttpRequest &setHeader(const QByteArray &name, const QByteArray &value) {
        for (auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return *this;
            }
        headers.append({name, value});
        return *this;
    }
    bool hasHeader(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
    QByteArray verb() const { return method.isEmpty() ? QByteArrayLiteral("GET") : method; }
};
