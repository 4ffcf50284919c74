/*
 * Turns the cache's byte counts and the stored limit into the storage page's texts and choices.
 * The services arrive as a set of pointers and closures, and each may be absent. Sizes are not
 * kept here: every property read calls the usage closure afresh, and the forwarded signals tell
 * QML when to read again.
 */
#include "UI/Settings/StorageModel.h"
#include "Cache/MediaCache.h"
#include "Core/Settings.h"
#include "UI/Components/formats/Formats.h"
#include "UI/Components/overlays/Overlays.h"

StorageModel::Sources StorageModel::from(const SettingsDeps &deps) {
    Sources s;
    s.settings = deps.settings;
    if (MediaCache *cache = deps.cache) {
        s.cache = cache;
        s.usage = [cache] { return StorageModel::Usage{cache->cachedBytes(), cache->pinnedBytes()}; };
        s.clearUnpinned = [cache] { cache->clearUnpinned(); };
    } else if (deps.cachedBytes) {
        // With only a byte counter, the pinned share is 0, so everything cached counts as
        // streaming, and clearing stays unset.
        s.usage = [f = deps.cachedBytes] { return StorageModel::Usage{f(), 0}; };
    }
    return s;
}

StorageModel::StorageModel(QObject *parent) : StorageModel(from(SettingsDeps::fromApp()), parent) {}

StorageModel::StorageModel(Sources sources, QObject *parent) : QObject(parent), s_(std::move(sources)) {
    // The cache is held as a plain QObject, so the signal is matched by its name at run time.
    if (s_.cache)
        connect(s_.cache, SIGNAL(usageChanged()), this, SIGNAL(usageChanged()));
    if (s_.settings)
        connect(s_.settings, &Settings::cacheLimitGbChanged, this, &StorageModel::limitChanged);
}

QString StorageModel::downloadsText(Usage usage) { return Formats::gb(usage.pinnedBytes); }

QString StorageModel::streamingText(Usage usage) {
    return Formats::gb(std::max<qint64>(0, usage.cachedBytes - usage.pinnedBytes));
}

QStringList StorageModel::limitTexts() const {
    QStringList out;
    for (int n : limits)
        out << QString::number(n) + QStringLiteral(" GB");
    return out;
}

// A stored 10 gives index 2; a stored 7 gives -1.
int StorageModel::limitIndex() const { return s_.settings ? int(limits.indexOf(s_.settings->cacheLimitGb())) : -1; }

void StorageModel::chooseLimit(int index) {
    if (s_.settings && index >= 0 && index < limits.size())
        s_.settings->setCacheLimitGb(limits[index]);
}

void StorageModel::askClear() {
    if (!overlays_)
        return;
    // The closure is copied into the answer's handler, so a late answer does not touch this model.
    overlays_->confirm(QStringLiteral("Clear Cache?"), QStringLiteral("Downloads are kept."), QStringLiteral("Clear"),
                       true, [clear = s_.clearUnpinned] {
                           if (clear)
                               clear();
                       });
}
