#pragma once
// The saved queue ("queue.json"): its reading on the pool (with the renumbering of what it holds) and its
// writes, each after the save's wait. GUI thread; the reading runs on the pool, the encoding and the write
// on the file's serial writer.
#include "Playback/SavedQueue.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class DebouncedFile;
class Delays;
class QObject;

class QueueStore {
public:
    // The file is written this long after the last save() of a burst...
    static constexpr int saveDelayMs = 500;
    // ...and at the latest this long after the first of a burst that never pauses (a fader drag).
    static constexpr int maxSaveDelayMs = 5 * saveDelayMs;
    // Far above a library-wide queue kept twice (shuffled and not): a larger file is moved aside unread.
    static constexpr qint64 maxFileBytes = qint64(256) << 20;
    // Saved items' numbers at or above this are renumbered as they are read.
    static constexpr qint64 uidCeiling = qint64(1) << 53;

    // What the reading made of the file: the queue to take (none when it did not read) and the next item
    // number.
    struct Restored {
        std::optional<SavedQueue> saved;
        qint64 nextUid = 1;
    };
    // The state to write, asked for when a write is due; none leaves the file as it is.
    using Snapshot = std::function<std::optional<SavedQueue>()>;

    // The save's waits run on `delays` and end with `context`.
    QueueStore(const QString &file, Delays *delays, QObject *context, Snapshot snapshot);
    // Writes what was handed over; a save still waiting is not written.
    ~QueueStore();
    QueueStore(const QueueStore &) = delete;
    QueueStore &operator=(const QueueStore &) = delete;

    bool exists() const;
    // Reads, decodes and renumbers the file on the pool; anything but a regular file of a sane size starts
    // empty with a log line. What does not read (or lost its items) is kept aside first, as the next write
    // would replace it for good.
    QFuture<Restored> read() const;
    // Renumbers `saved` when its numbers leave no room; the next number to give.
    static qint64 renumbered(SavedQueue &saved);

    // Each call overtakes the one before: a burst writes once, saveDelayMs after its last call, and a burst
    // that never pauses writes maxSaveDelayMs after its first.
    void save();
    // Blocks until a handed-over snapshot is written (tests); how many writes there were.
    void waitForWrites();
    int writes() const;

private:
    void write();

    QString file_;
    Delays *delays_;
    QObject *context_;
    Snapshot snapshot_;
    std::unique_ptr<DebouncedFile> writer_;
    quint64 saveGen_ = 0;  // the save() whose wait may still write
    quint64 burstGen_ = 0; // the burst whose latest write is still due
    bool burstOpen_ = false;
};
