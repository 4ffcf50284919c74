// "stem_index.json" as the stem server sends it, and matching library paths against it: the entries'
// own sources under made-up folders, and the input's first line as a path.
#include "FuzzCheck.h"
#include "Stems/StemIndex.h"
#include "Stems/StemIndexFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const std::optional<StemIndexFile> file = StemIndexFile::decode(bytes);
    if (!file)
        return 0;
    StemIndex index(file->tracks, {QStringLiteral("/music/")});
    for (const StemEntry &e : file->tracks) {
        const QString path = QStringLiteral("/srv/lib/") + e.source;
        const StemEntry *hit = index.find(path, 0);
        FUZZ_CHECK(!hit || StemIndex::normalForm(path).endsWith(StemIndex::normalForm(hit->source)));
        (void)index.find(e.source, 180000);
    }
    (void)index.find(QString::fromUtf8(bytes.left(bytes.indexOf('\n'))), 1000);
    return 0;
}
