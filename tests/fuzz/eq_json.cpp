// "eq.json": what reads writes only finite numbers, and reads back the same.
#include "EQ/EqState.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<EqState> s = EqState::decode(fuzzBytes(data, size));
    if (!s)
        return 0;
    const QByteArray json = s->encode();
    FUZZ_CHECK(!json.contains("null"));
    const std::optional<EqState> back = EqState::decode(json);
    FUZZ_CHECK(back && *back == *s);
    for (const EqProfile &p : s->profiles)
        (void)p.chain();
    return 0;
}
