/*
 * Formats numbers for queries, appends encoded items to an address and shortens addresses for
 * messages.
 */
#include "Core/Url.h"

#include <QUrlQuery>
#include <charconv>
#include <cmath>

QString QueryItem::text(double value) {
    // Whole numbers keep one decimal, so 3 becomes "3.0"; other values take the shortest text that
    // reads back the same, so 2.5 stays "2.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16)
        return QString::number(value, 'f', 1);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

QUrl Url::with(const QUrl &url, const std::vector<QueryItem> &items) {
    if (!url.isValid())
        return url;
    // The existing query keeps its text; new items are encoded on their own so that "&", "=" and "#"
    // inside a name or value stay data, not syntax.
    QUrlQuery added;
    for (const auto &item : items)
        if (item.value)
            added.addQueryItem(item.name, *item.value);
    QString encoded = url.query(QUrl::FullyEncoded);
    const QString more = added.query(QUrl::FullyEncoded);
    if (!more.isEmpty())
        encoded += (encoded.isEmpty() ? QString() : QStringLiteral("&")) + more;
    // Runs over the joined text, so a plus in the existing query is rewritten too.
    encoded.replace(u'+', QStringLiteral("%2B"));
    QUrl out(url);
    // A null string removes the query with its "?", while an empty one would leave the "?".
    out.setQuery(encoded.isEmpty() ? QString() : encoded, QUrl::StrictMode);
    return out;
}

QString Url::describe(const QUrl &url, const QString &noHost) {
    QString host = url.host(QUrl::FullyEncoded);
    // An IPv6 host comes without brackets, and its colons would run into the port's.
    if (host.contains(u':'))
        host = u'[' + host + u']';
    if (host.isEmpty())
        host = noHost;
    QString out = host;
    if (url.port() != -1)
        out += u':' + QString::number(url.port());
    return out + url.path(QUrl::FullyEncoded);
}
