// The downloads' stored records and groups: any element reads or is refused, and what reads writes
// back to a record that reads again.
#include "Downloads/DownloadGroup.h"
#include "Downloads/DownloadRecord.h"
#include "FuzzCheck.h"

#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QJsonArray elements = QJsonDocument::fromJson(fuzzBytes(data, size)).array();
    for (const QJsonValue &v : elements) {
        if (const std::optional<DownloadRecord> r = DownloadRecord::fromJson(v)) {
            FUZZ_CHECK(DownloadRecord::fromJson(r->toJson()).has_value());
        }
        if (const std::optional<DownloadGroup> g = DownloadGroup::fromJson(v)) {
            FUZZ_CHECK(DownloadGroup::fromJson(g->toJson()).has_value());
        }
    }
    return 0;
}
