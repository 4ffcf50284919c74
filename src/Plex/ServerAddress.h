#pragma once
// Addresses on a media server built from its stored base address and paths holding keys. Any thread.
//
// Keys come from server answers and stored records; whatever they hold, an address that carries the
// token must stay on the server's own origin. So a key goes into a path only through segment(), and
// joined() refuses any result whose scheme, host, port or user part differ from the base's.
#include <QString>
#include <QUrl>
#include <optional>

namespace ServerAddress {

// The stored address without its leading and trailing "/".
QString trimmed(const QString &base);
// A key as one path segment: every byte but letters, digits and "-._~" percent-encoded.
QString segment(const QString &key);
// The base address parsed; absent when it is not an http(s) address with a host.
std::optional<QUrl> parse(const QString &base);
// The trimmed base followed by `path` (which must start with "/"); absent when that leaves the base's
// origin or does not parse.
std::optional<QUrl> joined(const QString &base, const QString &path);

} // namespace ServerAddress
