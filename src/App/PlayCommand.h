#pragma once
// `quavora play [--name T] [--artist A] [--album B] [--shuffle]`: asks the running program to play what
// the names find; a bare request plays all downloads. GUI thread of the short-lived client process.
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>
#include <optional>

namespace PlayCommand {
inline constexpr int played = 0, notPlayed = 1, nobodyAnswered = 2;
// A search can take a while on a slow server.
inline constexpr int timeoutMs = 60000;

// The request with only the keys given, or none for words it does not take.
std::optional<QVariantMap> parse(const QStringList &words);
// 0 when playback started, 1 when not (or bad words), 2 when nobody answered.
int run(const QStringList &words, QDBusConnection bus = QDBusConnection::sessionBus());
} // namespace PlayCommand
