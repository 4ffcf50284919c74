// "eq.json": what reads writes only finite numbers, and reads back the same.
#include "EQ/EqState.h"
#include "FuzzCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// A non-finite number comes out of the writer as a JSON null; a string may hold the word "null".
static bool hasNull(const QJsonValue &v) {
    if (v.isNull())
        return true;
    if (v.isArray()) {
        for (const QJsonValue &x : v.toArray())
            if (hasNull(x))
                return true;
    }
    if (v.isObject()) {
        for (const QJsonValue &x : v.toObject())
            if (hasNull(x))
                return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::optional<EqState> s = EqState::decode(fuzzBytes(data, size));
    if (!s)
        return 0;
    const QByteArray json = s->encode();
    FUZZ_CHECK(!hasNull(QJsonDocument::fromJson(json).object()));
    const std::optional<EqState> back = EqState::decode(json);
    FUZZ_CHECK(back && *back == *s);
    for (const EqProfile &p : s->profiles)
        (void)p.chain();
    return 0;
}
