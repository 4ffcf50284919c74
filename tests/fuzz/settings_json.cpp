// "settings.json": any file opens (what does not read falls back to its default), every value reads, and
// what the store writes back opens to the same values.
#include "Core/MemorySecretStore.h"
#include "Core/Settings.h"
#include "FuzzCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QVariant>
#include <cmath>
#include <cstdlib>

namespace {

QTemporaryDir *home = nullptr;

QVariantList values(const Settings &s) {
    QVariantList out;
    const QMetaObject &mo = Settings::staticMetaObject;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QVariant v = mo.property(i).read(&s);
        if (v.metaType() == QMetaType::fromType<double>())
            FUZZ_CHECK(std::isfinite(v.toDouble()));
        out.append(v);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // The log and every other file of the store stay in a throw-away home.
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
    // A fresh store each time: the copies kept aside of every unreadable input would pile up, and each
    // start compares the file with every one of them.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    {
        QFile f(dir + QStringLiteral("/settings.json"));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(fuzzBytes(data, size));
    }
    MemorySecretStore secrets;
    QVariantList first;
    {
        Settings s(dir, &secrets);
        first = values(s);
        // A change makes the store write the whole file back.
        s.setValue(QStringLiteral("fuzz.probe"), QJsonValue(1));
    }
    Settings again(dir, &secrets);
    FUZZ_CHECK(again.value(QStringLiteral("fuzz.probe")) == QJsonValue(1));
    FUZZ_CHECK(values(again) == first);
    return 0;
}
