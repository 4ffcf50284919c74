#pragma once
// Where the Plex account service and its sign-in page live: fixed addresses of the program, kept here
// alone. Tests point both at a loopback fake. Any thread.
#include <QUrl>

class PlexAccountService {
public:
    static inline const QString defaultBase = QStringLiteral("https://plex.tv");
    static inline const QString defaultSignInPage = QStringLiteral("https://app.plex.tv/auth");

    // The account service's base address (paths such as "/api/v2/pins" follow it).
    static QUrl base();
    // The sign-in page, whose path is "/auth".
    static QUrl signInPage();

    // Replaces both addresses until reset; empty texts restore the defaults. Tests only.
    static void override(const QString &base, const QString &signInPage);
};
