#pragma once
// The entry every widget window draws: read from the group directory at start and again 50 ms after the
// directory last changed (the app replaces its files by renaming, which the directory sees). The reads run
// on a worker thread. GUI thread.
#include "Widgets/MixerEntry.h"

#include <QFileSystemWatcher>
#include <QList>
#include <QObject>
#include <QTimer>
#include <optional>

class GroupFeed : public QObject {
    Q_OBJECT
public:
    static constexpr int coalesceMs = 50;

    explicit GroupFeed(const QString &dir, QObject *parent = nullptr);

    const MixerEntry &entry() const { return entry_; }
    QString dir() const { return dir_; }
    // Entries read so far (the first included); a change that left both files as they were reads none.
    int reloads() const { return reloads_; }
    // Reads again now (start, tests).
    void reload();

    // Identity of the group's two files (inode, time, size): a replaced file has a new one.
    using Stamp = QList<qint64>;
    static Stamp stamp(const QString &dir);

signals:
    void entryChanged();

private:
    void watch();

    QString dir_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    MixerEntry entry_;
    std::optional<Stamp> stamp_;
    int reloads_ = 0;
    bool reading_ = false;
    bool again_ = false; // a change came while a read ran
};
