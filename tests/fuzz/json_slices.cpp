// A list answer read a slice of its array at a time gives what its whole text gives: the same elements,
// the same value around them, the same failures.
#include "Core/LenientTake.h"
#include "FuzzCheck.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body = fuzzBytes(data, size);
    auto keep = [](const QJsonValue &v) { return std::optional<QJsonValue>(v); };
    QJsonValue rest;
    const std::optional<QList<QJsonValue>> sliced =
        lenient::takeAnswer<QJsonValue>(body, QLatin1String("k"), keep, rest);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !(doc.isArray() || doc.isObject())) {
        FUZZ_CHECK(!sliced);
        return 0;
    }
    FUZZ_CHECK(sliced);
    QJsonObject around = doc.object();
    const QJsonArray whole = doc.isArray() ? doc.array() : around.take(QLatin1String("k")).toArray();
    FUZZ_CHECK(rest == (doc.isArray() ? QJsonValue(QJsonArray()) : QJsonValue(around)));
    FUZZ_CHECK(sliced->size() == whole.size());
    for (qsizetype i = 0; i < whole.size(); ++i)
        FUZZ_CHECK(sliced->at(i) == whole.at(i));
    return 0;
}
