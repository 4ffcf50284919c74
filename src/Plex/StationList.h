#pragma once
// The internet radio stations kept in the settings ("webStations"). Stateless; any thread, as Settings is.
#include "Plex/WebStation.h"

class Settings;

class StationList {
public:
    // Where a stored list that does not read is kept, so that the next save does not lose it.
    static inline const QString badKey = QStringLiteral("webStations.bad");

    // Empty when the stored text is empty or any station fails to read; a text that fails is first
    // copied to `badKey` (once per text, with one E line).
    static QList<WebStation> stations(Settings &settings);
    // Writes the compact JSON text (keeping an unreadable one first); an unchanged text writes and
    // announces nothing.
    static void setStations(Settings &settings, const QList<WebStation> &stations);

private:
    static std::optional<QList<WebStation>> read(Settings &settings);
};
