#pragma once
// The result of a Jellyfin sign-in. Any thread. Holds an access token: never log or print it.
#include <QString>

struct JellyfinLogin {
    QString token;
    QString userId;
    QString user;     // the name to show
    QString serverId; // empty when the server does not say
};
