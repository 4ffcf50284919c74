#pragma once
// A whole HTTP answer as Http::session gives it. Any thread.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

struct HttpResponse {
    int status = 0; // 0 when the answer was not an HTTP answer
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QUrl url; // the address that answered, after any redirects

    bool ok() const { return status >= 200 && status <= 299; }
    QByteArray header(const QByteArray &name) const {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }
};
