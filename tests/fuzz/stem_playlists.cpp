// A stored stem playlist, in the store's dates and in a backup's: what reads writes back the same.
#include "FuzzCheck.h"
#include "Playback/StemPlaylist.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonArray lists = QJsonDocument::fromJson(fuzzBytes(data, size)).array();
    for (const QJsonValue &v : lists)
        for (StemPlaylist::Dates dates : {StemPlaylist::Dates::Seconds, StemPlaylist::Dates::IsoText}) {
            const std::optional<StemPlaylist> p = StemPlaylist::fromJson(v, dates);
            if (!p)
                continue;
            const std::optional<StemPlaylist> back = StemPlaylist::fromJson(p->toJson(dates), dates);
            FUZZ_CHECK(back && back->id == p->id && back->title == p->title && back->items.size() == p->items.size());
        }
    return 0;
}
