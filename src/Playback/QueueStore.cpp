#include "Playback/QueueStore.h"

#include "Core/AsideCopy.h"
#include "Core/DebouncedFile.h"
#include "Core/Delays.h"
#include "Core/StoreFile.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

QueueStore::QueueStore(const QString &file, Delays *delays, QObject *context, Snapshot snapshot)
    : file_(file), delays_(delays), context_(context), snapshot_(std::move(snapshot)),
      // A serial writer without a wait of its own: the waits are save()'s, and it takes the newest snapshot.
      writer_(std::make_unique<DebouncedFile>(file, QStringLiteral("queue-save"), std::chrono::milliseconds(0))) {}

QueueStore::~QueueStore() = default;

bool QueueStore::exists() const { return QFileInfo::exists(file_); }

QFuture<QueueStore::Restored> QueueStore::read() const {
    return QtConcurrent::run([file = file_] {
        Restored r;
        const std::optional<QByteArray> read = StoreFile::read(file, maxFileBytes, QStringLiteral("play"));
        if (!read)
            return r;
        const QByteArray &bytes = *read;
        bool lost = false;
        r.saved = SavedQueue::decode(bytes, &lost);
        // What does not read starts empty, but the next save would replace the listener's queue for good.
        if ((!r.saved || lost) && !bytes.isEmpty())
            AsideCopy::keep(file, bytes, QStringLiteral("play"));
        if (r.saved)
            r.nextUid = renumbered(*r.saved);
        return r;
    });
}

qint64 QueueStore::renumbered(SavedQueue &saved) {
    qint64 largest = 0;
    for (const QueueItem &item : saved.items)
        largest = std::max(largest, item.uid);
    if (saved.unshuffled)
        for (const QueueItem &item : *saved.unshuffled)
            largest = std::max(largest, item.uid);
    // Numbers near the top of the range would leave no room for the next ones: a file written by hand,
    // or by another program. They are renumbered from 1, the same number for the same item in both lists.
    if (largest < uidCeiling)
        return largest + 1;
    QHash<qint64, qint64> fresh;
    qint64 next = 1;
    const auto renumber = [&](QList<QueueItem> &items) {
        for (QueueItem &item : items) {
            auto it = fresh.find(item.uid);
            if (it == fresh.end())
                it = fresh.insert(item.uid, next++);
            item.uid = *it;
        }
    };
    renumber(saved.items);
    if (saved.unshuffled)
        renumber(*saved.unshuffled);
    return next;
}

void QueueStore::save() {
    const quint64 gen = ++saveGen_;
    delays_->after(saveDelayMs, context_, [this, gen] {
        if (gen == saveGen_)
            write();
    });
    if (burstOpen_)
        return;
    burstOpen_ = true;
    const quint64 burst = ++burstGen_;
    delays_->after(maxSaveDelayMs, context_, [this, burst] {
        if (burstOpen_ && burst == burstGen_)
            write();
    });
}

void QueueStore::write() {
    ++saveGen_; // the pending pause-timed write would repeat this one
    burstOpen_ = false;
    // The state is read here, on the GUI thread; encoding and writing run on the writer.
    const std::optional<SavedQueue> snapshot = snapshot_();
    if (!snapshot)
        return;
    writer_->save([snapshot] { return QJsonDocument(snapshot->toJson()).toJson(QJsonDocument::Compact); });
}

void QueueStore::waitForWrites() { writer_->flush(); }

int QueueStore::writes() const { return writer_->writes(); }
