// The player's saved queue ("queue.json"): its restore on the pool, the renumbering of what it read, and
// the save's wait before a write. GUI thread.
#include "Playback/PlaybackManager.h"

#include "Playback/SavedQueue.h"

#include "Core/AsideCopy.h"
#include "Core/CancelledError.h"
#include "Core/DebouncedFile.h"
#include "Core/Delays.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>

qint64 PlaybackManager::renumbered(SavedQueue &saved) {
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

void PlaybackManager::save() {
    // Each call overtakes the one before: a burst writes once, saveDelayMs after its last call, and
    // a burst that never pauses writes maxSaveDelayMs after its first.
    const quint64 gen = ++saveGen_;
    delays_->after(saveDelayMs, this, [this, gen] {
        if (gen == saveGen_)
            writeQueue();
    });
    if (burstOpen_)
        return;
    burstOpen_ = true;
    const quint64 burst = ++burstGen_;
    delays_->after(maxSaveDelayMs, this, [this, burst] {
        if (burstOpen_ && burst == burstGen_)
            writeQueue();
    });
}

void PlaybackManager::writeQueue() {
    ++saveGen_; // the pending pause-timed write would repeat this one
    burstOpen_ = false;
    if (restoring_)
        return; // the file holds the queue still being read
    // The state is read here, on the GUI thread; encoding and writing run on the writer.
    const SavedQueue snapshot{queue_, unshuffled_, index_, positionMs(), repeatMode_, mix_, station_};
    queueWriter_->save([snapshot] { return QJsonDocument(snapshot.toJson()).toJson(QJsonDocument::Compact); });
}

void PlaybackManager::waitForQueueWrites() { queueWriter_->flush(); }

int PlaybackManager::queueWrites() const { return queueWriter_->writes(); }
