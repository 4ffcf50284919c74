// A Jellyfin list answer into records and the models built from them.
#include "FuzzCheck.h"
#include "Plex/JList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<JList> list = JList::decode(fuzzBytes(data, size));
    if (!list)
        return 0;
    for (const JItem &item : list->items) {
        const Track t = item.toTrack(7);
        FUZZ_CHECK(Track::fromJson(t.toJson()) == t);
        (void)item.toAlbum();
        (void)item.toArtist();
        (void)item.thumb();
    }
    (void)JItem::toPlaylists(list->items);
    return 0;
}
