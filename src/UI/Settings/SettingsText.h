#pragma once
// The texts of the settings pages that follow from data alone: a typed address tidied, the version
// line, the set-up path's details and the account sync's result. Any thread, except appVersion(),
// which reads the application's properties (GUI thread).
#include "Plex/MediaServer.h"
#include "Stems/StemServerStatus.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QVariantMap>

class SettingsText {
public:
    // White space other than line breaks gone from both ends.
    static QString trim(const QString &text);
    // Trimmed, then every trailing "/" gone.
    static QString clean(const QString &text);
    // "<label> (<build>)", else "<version> (<build>)"; "1.0" and "1" stand in for what is missing or
    // not a text. Keys: "QuavoraVersionLabel", "QuavoraVersion", "QuavoraBuild".
    static QString appVersion(const QVariantMap &info);
    // The running program's, from the application's properties; made once.
    static QString appVersion();
    // The "Music Servers" stop: what is ready, or what is missing.
    static QString musicDetail(const QList<MediaServer> &servers);
    // The "Stem Server" stop, counts grouped as `locale` groups digits.
    static QString stemDetail(const StemServerStatus &status, const QLocale &locale = QLocale());
    // An account sync's result line.
    static QString syncText(int saved, int unreachable);
    // Some server is ready: a token and a switched-on library.
    static bool ready(const MediaServer &server) { return !server.token.isEmpty() && !server.sections.isEmpty(); }
};
