// The listener's web stations: what reads, writes back the same.
#include "FuzzCheck.h"
#include "Plex/WebStation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto stations = WebStation::decodeList(fuzzBytes(data, size));
    if (!stations)
        return 0;
    const auto back = WebStation::decodeList(WebStation::encodeList(*stations));
    FUZZ_CHECK(back && *back == *stations);
    return 0;
}
