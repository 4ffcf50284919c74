#include "Plex/StationList.h"

#include "Core/Settings.h"

QList<WebStation> StationList::stations(const Settings &settings) {
    return WebStation::decodeList(settings.stationsJson().toUtf8()).value_or(QList<WebStation>());
}

void StationList::setStations(Settings &settings, const QList<WebStation> &stations) {
    settings.setStationsJson(QString::fromUtf8(WebStation::encodeList(stations)));
}
