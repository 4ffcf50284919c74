// "song-mixes.json": each value is a mix or is refused; what reads writes back to the same mix.
#include "FuzzCheck.h"
#include "Playback/StemSetting.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonObject o = QJsonDocument::fromJson(fuzzBytes(data, size)).object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const std::optional<Mix> mix = mixjson::fromJson(it.value());
        if (!mix)
            continue;
        const std::optional<Mix> back = mixjson::fromJson(mixjson::toJson(*mix));
        FUZZ_CHECK(back && *back == *mix);
    }
    return 0;
}
