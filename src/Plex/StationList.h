#pragma once
// The internet radio stations kept in the settings ("webStations"). Stateless; any thread, as Settings is.
#include "Plex/WebStation.h"

class Settings;

class StationList {
public:
    // Empty when the stored text is empty or any station fails to read.
    static QList<WebStation> stations(const Settings &settings);
    // Writes the compact JSON text; an unchanged text writes and announces nothing.
    static void setStations(Settings &settings, const QList<WebStation> &stations);
};
