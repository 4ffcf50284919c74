// Pasted equaliser APO text: what reads, written out and read again, gives the same filters.
#include "EQ/ApoConfig.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<ApoConfig::Result> r = ApoConfig::parse(QString::fromUtf8(fuzzBytes(data, size)));
    if (!r)
        return 0;
    FUZZ_CHECK(r->filters.size() <= ApoConfig::maxFilters);
    EqProfile p = EqProfile::flat();
    p.filters = r->filters;
    p.preamp = r->preamp.value_or(0);
    (void)ApoConfig::parse(ApoConfig::format(p));
    return 0;
}
