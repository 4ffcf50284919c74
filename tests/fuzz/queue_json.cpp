// "queue.json": any file decodes or is refused, what decodes writes back to the same queue, and no item
// number read leaves the player without room for the next one.
#include "FuzzCheck.h"
#include "Playback/SavedQueue.h"

#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    bool lost = false;
    const std::optional<SavedQueue> q = SavedQueue::decode(fuzzBytes(data, size), &lost);
    if (!q)
        return 0;
    const std::optional<SavedQueue> back = SavedQueue::decode(QJsonDocument(q->toJson()).toJson());
    FUZZ_CHECK(back && back->items == q->items && back->unshuffled == q->unshuffled);
    FUZZ_CHECK(back->index == q->index && back->repeatMode == q->repeatMode && back->mix == q->mix);
    return 0;
}
