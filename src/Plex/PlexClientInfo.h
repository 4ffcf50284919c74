#pragma once
// What the Plex client tells servers about itself: the fixed product and platform values, and the
// device model and OS version read from this machine. Any thread.
#include <QString>

namespace PlexClientInfo {

inline const QString product = QStringLiteral("Quavora");
inline const QString version = QStringLiteral("1.0");
// Plex servers know this platform's clients; the value is what the servers expect, not this machine's.
inline const QString platform = QStringLiteral("iOS");
// The device model when the system reports none.
inline const QString fallbackModel = QStringLiteral("iPhone");
// The library that every playlist URI and scrobble names.
inline const QString library = QStringLiteral("com.plexapp.plugins.library");

// The hardware model from uname's machine field (read up to its first zero byte, invalid UTF-8
// replaced), or the fallback when empty.
QString deviceModel();
QString modelFrom(const char *machine, int capacity);
// The system's version text cut to its first word with every "Version " removed ("Version 17.2
// (Build 21C62)" gives 17.2); empty when nothing is left.
QString osVersion();
QString osVersionFrom(const QString &text);
// "Quavora (<model>)", the device name sent with every request.
QString deviceName(const QString &model);

} // namespace PlexClientInfo
