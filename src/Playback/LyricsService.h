#pragma once
// Where the lyrics come from and how the program names itself there. Any thread (constants).
#include <QByteArray>
#include <QString>

namespace LyricsService {
// The public lyrics service; its two operations are this address followed by "get" and "search".
inline const QString base = QStringLiteral("https://lrclib.net/api/");
// The program's web address, which the service asks clients to name.
inline const QString projectAddress = QStringLiteral("https://quavora.org");
inline QByteArray userAgent() { return QByteArrayLiteral("Quavora Linux (") + projectAddress.toUtf8() + ')'; }
// Longest wait without progress for one request.
constexpr int timeoutMs = 10000;
} // namespace LyricsService
