// A Plex server answer into records and the models built from them.
#include "FuzzCheck.h"
#include "Plex/PlexResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<PlexResponse> r = PlexResponse::decode(fuzzBytes(data, size));
    if (!r)
        return 0;
    for (const PlexItem &item : r->container.metadata) {
        const Track t = item.toTrack();
        FUZZ_CHECK(Track::fromJson(t.toJson()) == t);
        (void)item.toAlbum();
        (void)item.toArtist();
        (void)item.toPlaylist();
    }
    return 0;
}
