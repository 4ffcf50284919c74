#pragma once
// Offline downloads: one record per downloaded track and the groups the listener chose, kept in
// "downloads.json" and "download-groups.json"; two worker threads fetch each track's stems (or its
// original file) into pinned media-cache entries under the player's keys. GUI thread, except the
// workers and the writer inside.
#include "Core/TaskQueue.h"
#include "Downloads/DownloadGroup.h"
#include "Downloads/DownloadRecord.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class DebouncedFile;
class Settings;
class PlexClient;
class StemServer;
class MediaCache;
class Connectivity;

class Downloads : public QObject {
    Q_OBJECT
    // Bumped after every change of the records, the groups or the progress the screens read.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY revisionChanged)
public:
    using Records = QHash<QString, DownloadRecord>; // by rating key
    using Groups = QHash<QString, DownloadGroup>;   // by group id
    using Progress = QHash<QString, float>;         // by rating key, while queued or running
    // The tracks of a stem playlist kept on the device, by its id; nothing when there is none.
    using StemPlaylistTracks = std::function<std::optional<QList<Track>>(const QString &id)>;

    static constexpr int workerCount = 2;
    static constexpr int wifiRecheckMs = 2000;
    static constexpr int progressEveryMs = 250;
    static constexpr int peakBuckets = 256;
    static constexpr int artPx = 600;

    // The progress of a download of `count` files at file `index` with `present` of `total` bytes; a
    // file of unknown length counts 0 for its own share.
    static float share(int index, int count, qint64 present, qint64 total);
    // The text a failed download shows.
    static QString failureText(const QString &message);

    // Reads both files, starts the workers and queues the unfinished downloads. `dir` holds the files.
    Downloads(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache, Connectivity *net,
              const QString &dir, QObject *parent = nullptr);
    // Stops the workers (a running download ends at its next check) and writes what is queued.
    ~Downloads() override;

    void setStemPlaylistTracks(StemPlaylistTracks provider) { stemPlaylistTracks_ = std::move(provider); }
    // Told true while anything is queued or running, false once the last download ended.
    void setBackgroundHold(std::function<void(bool on)> hold);

    // Queues the tracks that are neither downloaded nor waiting nor running (failed ones again).
    void download(const QList<Track> &tracks);
    // How often a download held by the Wi-Fi rule looks again on its own (tests make it long to show
    // that a change of the rule or the network wakes it).
    void setWifiRecheckMs(int ms);
    // Stores (or replaces) the group, queues its tracks and drops the tracks it no longer lists.
    void download(const DownloadGroup &group, const QList<Track> &tracks);
    // Cancels and removes the downloads of these tracks; their files are unpinned.
    void remove(const QList<Track> &tracks);
    void removeGroup(const QString &id);
    std::optional<DownloadGroup> group(DownloadGroup::Kind kind, const QString &key) const;
    // The records no group lists.
    QList<DownloadRecord> looseRecords() const;
    // Re-reads the group's tracks from its source and downloads them; false when the group or its
    // source is gone.
    QCoro::Task<bool> update(QString id);
    // Re-reads every group's tracks and re-downloads each group whose list changed.
    QCoro::Task<> refresh();
    // Queues every failed download again.
    void retryFailed();

    const Records &records() const { return records_; }
    const Groups &groups() const { return groups_; }
    const Progress &progress() const { return progress_; }
    int revision() const { return revision_; }
    int pendingCount() const { return int(progress_.size()); }

    // Lookups for the screens (empty map / -1 when there is none).
    Q_INVOKABLE QVariantMap record(const QString &ratingKey) const;
    Q_INVOKABLE double progressOf(const QString &ratingKey) const;
    Q_INVOKABLE QVariantMap groupInfo(const QString &id) const;
    Q_INVOKABLE QStringList groupIds() const;

    // Blocks until the files were tried once with what is pending and the queued unpins ran (tests, shutdown).
    void waitForWrites();
    // Whether "download-groups.json" read at start-up (tests).
    bool groupsLoaded() const { return groupsLoaded_; }
    // How many refreshes have started.
    int refreshes() const { return refreshes_; }

signals:
    void revisionChanged();
    void recordsChanged();
    void groupsChanged();
    void progressChanged();

private:
    void load();
    void migrate();
    void saveGroups();
    // Applies one change to the working records and hands the copy to the screens and the file.
    void update(const std::function<void(Records &)> &mutation);
    void enqueueLocked(const QString &key); // lock_ held
    void enqueue(const QString &key);
    void publish();
    void holdBackground(bool on);
    void bump();

    void work();
    void run(const QString &key);
    bool wifiAllowed() const;
    void fail(const QString &key, const QString &message, const QStringList &plan);
    // Ends a run: the key leaves the progress; a run of a removed download unpins what it planned.
    void finish(const QString &key, const QStringList &plan);
    void prune(const QSet<QString> &keys);
    void unpinLater(const QStringList &cacheKeys);
    bool cancelled(const QString &key) const;
    QCoro::Task<std::optional<QList<Track>>> serverTracks(DownloadGroup group);

    Settings *const settings_;
    PlexClient *const plex_;
    StemServer *const stems_;
    MediaCache *const cache_;
    Connectivity *const net_;
    const QString file_, groupFile_;
    StemPlaylistTracks stemPlaylistTracks_;
    std::function<void(bool)> hold_;

    mutable std::mutex lock_; // guards state_, prog_, queue_, cancelled_, the sequence numbers, stopping_
    std::condition_variable wake_;
    Records state_;
    Progress prog_;
    QStringList queue_;
    QSet<QString> cancelled_;
    int wifiRecheck_ = wifiRecheckMs;
    quint64 stateSeq_ = 0;
    quint64 progSeq_ = 0;
    bool stopping_ = false;
    std::atomic<bool> unmetered_{true}; // mirrors net_ for the workers

    // GUI thread
    Records records_;
    Groups groups_;
    Progress progress_;
    quint64 recordsSeq_ = 0;
    quint64 progressSeq_ = 0;
    bool held_ = false;
    int revision_ = 0;
    bool groupsLoaded_ = false;
    int refreshes_ = 0;

    // The one serial writer of each file: a refused write is said in the log and tried again.
    std::unique_ptr<DebouncedFile> recordsWriter_;
    std::unique_ptr<DebouncedFile> groupsWriter_;
    TaskQueue unpinQueue_{QStringLiteral("downloads-unpin"), 1};
    std::vector<std::thread> workers_;
};
