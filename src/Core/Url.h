#pragma once
// Request addresses with query items, written the way every server client needs them. Any thread.
#include "Core/QueryItem.h"
#include <QUrl>
#include <initializer_list>
#include <vector>

namespace Url {
// `url` with `items` appended after its own query items, in order; items without a value are skipped;
// a "+" goes out as "%2B" so servers that read "+" as a space still see a plus sign. No items and no
// query: no "?".
QUrl with(const QUrl &url, const std::vector<QueryItem> &items);
inline QUrl with(const QUrl &url, std::initializer_list<QueryItem> items) {
    return with(url, std::vector<QueryItem>(items));
}

// "host:port/path" of an address, for messages and the log: never the query, which may carry tokens.
// `noHost` stands in for a missing host.
QString describe(const QUrl &url, const QString &noHost = QStringLiteral("server"));
}
