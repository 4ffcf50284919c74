/*
 * Keeps one widget entry up to date with a directory that another program writes. Watcher events
 * restart a short timer, the timer starts a reload, and a worker thread compares the files' stamp
 * with the last one before loading. Results come back through a future watcher, so the members are
 * touched only on this object's thread. The constructor only starts watching; the first entry
 * needs a call to reload().
 */
#include "Widgets/GroupFeed.h"

#include "Shared/WidgetStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <sys/stat.h>

GroupFeed::GroupFeed(const QString &dir, QObject *parent) : QObject(parent), dir_(dir) {
    settle_.setSingleShot(true);
    settle_.setInterval(coalesceMs);
    connect(&settle_, &QTimer::timeout, this, &GroupFeed::reload);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Watched paths are renewed on each event, as the directory may have just appeared or
        // gone. Restarting the timer then merges a burst of events into one reload.
        watch();
        settle_.start();
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        watch();
        settle_.start();
    });
    watch();
}

void GroupFeed::watch() {
    // The app makes the directory on its first publish; until then its parent tells when it appears.
    const QString parent = QFileInfo(dir_).absolutePath();
    if (QFileInfo::exists(dir_)) {
        if (!watcher_.directories().contains(dir_))
            watcher_.addPath(dir_);
        if (watcher_.directories().contains(parent))
            watcher_.removePath(parent);
    } else if (!watcher_.directories().contains(parent) && QFileInfo::exists(parent)) {
        watcher_.addPath(parent);
    }
}

void GroupFeed::reload() {
    // One read runs at a time. However many requests arrive meanwhile, they lead to a single
    // further read.
    if (reading_) {
        again_ = true;
        return;
    }
    reading_ = true;
    using Read = std::pair<Stamp, std::optional<MixerEntry>>;
    auto *reading = new QFutureWatcher<Read>(this);
    connect(reading, &QFutureWatcher<Read>::finished, this, [this, reading] {
        reading->deleteLater();
        Read read = reading->result();
        reading_ = false;
        stamp_ = read.first;
        if (read.second) {
            entry_ = std::move(*read.second);
            ++reloads_;
            emit entryChanged();
        }
        if (std::exchange(again_, false))
            reload();
    });
    // The directory also changes for the writer's temporary files: only a replaced file is read again.
    reading->setFuture(QtConcurrent::run([dir = dir_, last = stamp_]() -> Read {
        // Taken before loading: a file replaced during the load leaves an older stamp behind, and
        // the next check reads again.
        const Stamp now = stamp(dir);
        if (last && *last == now)
            return {now, std::nullopt};
        return {now, MixerEntry::now(dir)};
    }));
}

GroupFeed::Stamp GroupFeed::stamp(const QString &dir) {
    Stamp out;
    for (const QString &name : {WidgetStore::defaultsName, WidgetStore::artName}) {
        struct stat st {};
        if (::stat(QFile::encodeName(QDir(dir).filePath(name)).constData(), &st) != 0) {
            // A missing file also fills four places, so the list has eight numbers and a file's
            // appearance changes it.
            out << -1 << 0 << 0 << 0;
            continue;
        }
        out << qint64(st.st_ino) << qint64(st.st_mtim.tv_sec) << qint64(st.st_mtim.tv_nsec) << qint64(st.st_size);
    }
    return out;
}
