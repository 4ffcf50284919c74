// A stored track (queues, downloads, playlists keep them as JSON): what reads, writes back the same.
#include "FuzzCheck.h"
#include "Plex/Track.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonDocument doc = QJsonDocument::fromJson(fuzzBytes(data, size));
    const std::optional<Track> t = Track::fromJson(doc.object());
    if (!t)
        return 0;
    const std::optional<Track> back = Track::fromJson(t->toJson());
    FUZZ_CHECK(back && *back == *t);
    return 0;
}
