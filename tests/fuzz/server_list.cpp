// The stored list of configured servers: what reads, writes back the same.
#include "FuzzCheck.h"
#include "Plex/MediaServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const auto servers = MediaServer::decodeList(fuzzBytes(data, size));
    if (!servers)
        return 0;
    for (const MediaServer &s : *servers)
        (void)s.label();
    const auto back = MediaServer::decodeList(MediaServer::encodeList(*servers));
    FUZZ_CHECK(back && *back == *servers);
    return 0;
}
