// The widgets' snapshot in the shared folder: anything decodes or is refused, and what decodes encodes
// to a snapshot that decodes to the same.
#include "FuzzCheck.h"
#include "Shared/WidgetSnapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<WidgetSnapshot> s = WidgetSnapshot::fromJson(fuzzBytes(data, size));
    if (!s)
        return 0;
    const std::optional<WidgetSnapshot> back = WidgetSnapshot::fromJson(s->toJson());
    FUZZ_CHECK(back && back->toJson() == s->toJson());
    return 0;
}
