/*
 * Loads and stores the radio stations as one JSON text, with read() setting aside a text that does
 * not decode.
 */
#include "Plex/StationList.h"

#include "Core/Log.h"
#include "Core/Settings.h"

std::optional<QList<WebStation>> StationList::read(Settings &settings) {
    const QString text = settings.stationsJson();
    if (text.isEmpty())
        return QList<WebStation>();
    std::optional<QList<WebStation>> list = WebStation::decodeList(text.toUtf8());
    // Comparing with the copy already kept stops every later read of the same bad text from
    // writing and logging again.
    if (!list && settings.value(badKey).toString() != text) {
        // One bad station empties the whole list: the listener's stations are kept before a save replaces them.
        settings.setValue(badKey, text);
        Log::e(QStringLiteral("radio"), QStringLiteral("the stored stations do not read; kept in ") + badKey);
    }
    return list;
}

QList<WebStation> StationList::stations(Settings &settings) { return read(settings).value_or(QList<WebStation>()); }

void StationList::setStations(Settings &settings, const QList<WebStation> &stations) {
    // Called for its side effect: an unreadable text must be copied to badKey before the next line
    // overwrites it.
    read(settings);
    settings.setStationsJson(QString::fromUtf8(WebStation::encodeList(stations)));
}
