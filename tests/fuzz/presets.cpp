// The custom presets setting: whatever it holds, adding a preset keeps every other preset that read,
// and every element that did not read stays as it was.
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "FuzzCheck.h"
#include "Playback/CustomPreset.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {
QTemporaryDir *home = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Each input makes the store write and sync its file: on a disk the syncs, not the decoding, set the
    // pace (tens of inputs a second), so the home lies in memory where the machine has a place there.
    home = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
               ? new QTemporaryDir(QStringLiteral("/dev/shm/quavora-fuzz-XXXXXX"))
               : new QTemporaryDir;
    qputenv("QUAVORA_HOME", home->path().toUtf8());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString dir = home->filePath(QStringLiteral("store"));
    QDir(dir).removeRecursively();
    MemorySecretStore secrets;
    Settings settings(dir, &secrets);
    settings.setPresets(QString::fromUtf8(fuzzBytes(data, size)));
    const QList<CustomPreset> before = CustomPreset::load(settings);
    qsizetype unreadable = 0;
    for (const QJsonValue &e : QJsonDocument::fromJson(settings.presets().toUtf8()).array())
        unreadable += CustomPreset::fromJson(e) ? 0 : 1;

    CustomPreset::add(settings, QStringLiteral("fuzz"), {});
    const QList<CustomPreset> after = CustomPreset::load(settings);
    FUZZ_CHECK(!after.isEmpty() && after.last().name == QStringLiteral("fuzz"));
    for (const CustomPreset &p : before)
        if (p.name != QStringLiteral("fuzz")) {
            FUZZ_CHECK(after.contains(p));
        }
    qsizetype unreadableAfter = 0;
    for (const QJsonValue &e : QJsonDocument::fromJson(settings.presets().toUtf8()).array())
        unreadableAfter += CustomPreset::fromJson(e) ? 0 : 1;
    FUZZ_CHECK(unreadableAfter == unreadable);
    return 0;
}
