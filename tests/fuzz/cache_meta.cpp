// A media cache ".meta" file and its block bitmap.
#include "Cache/Bits.h"
#include "Cache/CacheMeta.h"
#include "Cache/CachedResource.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<CacheMeta> m = CacheMeta::decode(fuzzBytes(data, size));
    if (!m)
        return 0;
    // A length of -1 passes decode() too, and blocksFor() must still give a count that is not
    // negative for it.
    FUZZ_CHECK(m->length >= -1 && m->length <= CacheMeta::maxLength);
    const qint64 blocks = CachedResource::blocksFor(m->length);
    FUZZ_CHECK(blocks >= 0);
    Bits bits = Bits::fromBase64(m->bits);
    FUZZ_CHECK(Bits::fromBase64(bits.base64()).count() == bits.count());
    // Cuts away bits beyond the file's blocks; with every block set, nextClear(0) may then be at
    // most blocks, one past the last.
    bits.truncate(blocks);
    FUZZ_CHECK(bits.count() <= blocks);
    FUZZ_CHECK(bits.nextClear(0) <= blocks);
    const std::optional<CacheMeta> back = CacheMeta::decode(m->encode());
    FUZZ_CHECK(back && back->length == m->length && back->bits == m->bits && back->pinned == m->pinned);
    return 0;
}
