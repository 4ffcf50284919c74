/*
 * Cleans a stored base address and builds addresses under it. joined() has parse() vet the base,
 * then parses base and path together and compares the two origins.
 */
#include "Plex/ServerAddress.h"

QString ServerAddress::trimmed(const QString &base) {
    qsizetype from = 0, to = base.size();
    while (from < to && base[from] == u'/')
        ++from;
    while (to > from && base[to - 1] == u'/')
        --to;
    return base.mid(from, to - from);
}

// A key "a/b" becomes "a%2Fb", so it cannot add a path level.
QString ServerAddress::segment(const QString &key) { return QString::fromLatin1(QUrl::toPercentEncoding(key)); }

std::optional<QUrl> ServerAddress::parse(const QString &base) {
    const QUrl b(trimmed(base), QUrl::TolerantMode);
    const QString scheme = b.scheme().toLower();
    if (!b.isValid() || b.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return std::nullopt;
    return b;
}

std::optional<QUrl> ServerAddress::joined(const QString &base, const QString &path) {
    const std::optional<QUrl> b = parse(base);
    if (!b || !path.startsWith(u'/'))
        return std::nullopt;
    const QUrl u(trimmed(base) + path, QUrl::TolerantMode);
    if (!u.isValid() || u.scheme().compare(b->scheme(), Qt::CaseInsensitive) != 0 || u.host() != b->host() ||
        u.port() != b->port() || u.userInfo() != b->userInfo())
        return std::nullopt;
    return u;
}
