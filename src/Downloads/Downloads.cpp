/*
 * Keeps tracks for offline use: a request becomes a record in state_ and a key in queue_, and
 * worker threads take one key at a time, plan its files, fetch and pin them in the media cache and
 * mark the record done. lock_ guards state_, queue_, prog_ and cancelled_; records_ and progress_
 * are copies for the object's own thread, numbered so that a late one is dropped. Once loaded,
 * state_ changes only through update(), which also saves it. groups_ is used without the lock and
 * belongs to the object's thread.
 */
#include "Downloads/Downloads.h"

#include "Cache/ArtLoader.h"
#include "Cache/MediaCache.h"
#include "Core/AppError.h"
#include "Core/AsideCopy.h"
#include "Core/Connectivity.h"
#include "Core/DebouncedFile.h"
#include "Core/Settings.h"
#include "Core/StoreFile.h"
#include "Core/StrictJson.h"
#include "Downloads/CacheKeys.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kTag = QStringLiteral("Downloads");
const QString kWifiOnly = QStringLiteral("downloadsWifiOnly");

template <typename T>
QList<T> oldestFirst(QList<T> values) {
    // Stamps are whole seconds, so tracks asked for together often tie; the stable sort leaves
    // ties in the order they came in.
    std::stable_sort(values.begin(), values.end(), [](const T &a, const T &b) { return a.added < b.added; });
    return values;
}

// Far above any real list of downloads: a larger file is moved aside rather than read.
constexpr qint64 maxFileBytes = qint64(256) << 20;

// The flag is also false for a file that is there but was refused, so load() then has no bytes to
// keep aside.
QByteArray readAll(const QString &path, bool *exists) {
    std::optional<QByteArray> bytes = StoreFile::read(path, maxFileBytes, kTag);
    *exists = bytes.has_value();
    return bytes ? std::move(*bytes) : QByteArray();
}

QVariantMap groupMap(const DownloadGroup &g) {
    return {{QStringLiteral("id"), g.id()},
            {QStringLiteral("kind"), DownloadGroup::kindName(g.kind)},
            {QStringLiteral("key"), g.key},
            {QStringLiteral("title"), g.title},
            {QStringLiteral("subtitle"), g.subtitle},
            {QStringLiteral("thumb"), g.thumb.value_or(QString())},
            {QStringLiteral("trackKeys"), g.trackKeys},
            {QStringLiteral("added"), g.added}};
}

} // namespace

Downloads::Downloads(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache, Connectivity *net,
                     const QString &dir, QObject *parent)
    : QObject(parent), settings_(settings), plex_(plex), stems_(stems), cache_(cache), net_(net),
      file_(QDir(dir).filePath(QStringLiteral("downloads.json"))),
      groupFile_(QDir(dir).filePath(QStringLiteral("download-groups.json"))),
      // Serial writers without a wait of their own: each change is written at once, the newest snapshot
      // taking the place of one not yet written.
      recordsWriter_(
          std::make_unique<DebouncedFile>(file_, QStringLiteral("downloads-save"), std::chrono::milliseconds(0))),
      groupsWriter_(std::make_unique<DebouncedFile>(groupFile_, QStringLiteral("download-groups-save"),
                                                    std::chrono::milliseconds(0))) {
    unmetered_ = net_->unmetered();
    // Workers waiting for an unmetered network re-check at once when the rule or the network changes.
    connect(net_, &Connectivity::unmeteredChanged, this, [this] {
        // Stored before the lock is taken: a worker that checks the rule under lock_ and then
        // waits has either read the new value or gets this wake-up.
        unmetered_ = net_->unmetered();
        std::lock_guard l(lock_);
        wake_.notify_all();
    });
    connect(settings_, &Settings::changed, this, [this](const QString &key) {
        if (key != kWifiOnly)
            return;
        std::lock_guard l(lock_);
        wake_.notify_all();
    });

    // Runs before any worker exists, so it can fill state_ without the lock.
    load();
    for (int i = 0; i < workerCount; ++i)
        workers_.emplace_back([this, i] {
            const QByteArray name = "download-" + QByteArray::number(i + 1);
            pthread_setname_np(pthread_self(), name.constData());
            // Downloads yield to playback and the interface.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
            work();
        });
    {
        std::lock_guard l(lock_);
        // Downloads cut off by the last exit start over from their records; failed ones stay put
        // until retryFailed() or a new request.
        for (auto it = state_.cbegin(); it != state_.cend(); ++it)
            if (!it->done && !it->error)
                enqueueLocked(it.key());
    }
    publish();
}

Downloads::~Downloads() {
    {
        std::lock_guard l(lock_);
        // This also makes cancelled() true for every key, so running downloads stop at their next
        // check. No error is recorded for them and nothing is unpinned, so they resume at the next
        // start.
        stopping_ = true;
        wake_.notify_all();
    }
    // Joined before the unpin queue is waited for, since a worker ending a removed download can
    // still post to it.
    for (auto &t : workers_)
        t.join();
    // The writers write what is still pending as they go.
    unpinQueue_.waitIdle();
    if (held_ && hold_)
        hold_(false);
}

void Downloads::setBackgroundHold(std::function<void(bool)> hold) {
    hold_ = std::move(hold);
    // The constructor already publishes progress, so a hold can be due before there is a function
    // to call; it is made up for here.
    if (held_ && hold_)
        hold_(true);
}

// ---- files

void Downloads::load() {
    bool exists = false;
    const QByteArray bytes = readAll(file_, &exists);
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (doc.isArray()) {
        for (const QJsonValue &v : doc.array())
            if (auto r = DownloadRecord::fromJson(v))
                state_.insert(r->track.ratingKey, *r); // a later record of the same track wins
    }
    // The object's thread starts with the same content, so no signal is needed for what was
    // loaded.
    records_ = state_;

    const QByteArray groupBytes = readAll(groupFile_, &exists);
    QJsonParseError error;
    const QJsonDocument groupDoc = QJsonDocument::fromJson(groupBytes, &error);
    if (exists && error.error == QJsonParseError::NoError && groupDoc.isArray()) {
        // Each group on its own: one that does not read is skipped, the others stay.
        bool skipped = false;
        for (const QJsonValue &v : groupDoc.array()) {
            const auto g = DownloadGroup::fromJson(v);
            skipped = skipped || !g;
            // The first group with an id wins here, unlike the records above, where the last one
            // does.
            if (g && !groups_.contains(g->id()))
                groups_.insert(g->id(), *g);
        }
        // The next save drops what was skipped: keep the listener's file first.
        if (skipped)
            AsideCopy::keep(groupFile_, groupBytes, kTag);
        groupsLoaded_ = true;
        return;
    }
    // The rebuild below replaces the file: keep what the listener had first.
    if (exists)
        AsideCopy::keep(groupFile_, groupBytes, kTag);
    migrate();
    saveGroups();
}

// Builds one album group for each album key found in the records, used when there is no readable
// group file. Records without an album key stay outside any group. Going through them oldest first
// lets the earliest record supply the group's title, artist and picture.
void Downloads::migrate() {
    QHash<QString, QList<DownloadRecord>> albums;
    QStringList order;
    for (const DownloadRecord &r : oldestFirst(state_.values())) {
        if (!r.track.albumKey)
            continue;
        if (!albums.contains(*r.track.albumKey))
            order << *r.track.albumKey;
        albums[*r.track.albumKey] << r;
    }
    for (const QString &album : order) {
        QList<DownloadRecord> list = albums.value(album);
        // A reference into the list: it must be read before the sort below, which may put another
        // record in this place.
        const DownloadRecord &first = list.first();
        DownloadGroup g;
        g.kind = DownloadGroup::Kind::album;
        g.key = album;
        g.title = first.track.album;
        g.subtitle = first.track.artist;
        g.thumb = first.track.thumb;
        g.added = first.added;
        std::stable_sort(list.begin(), list.end(), [](const DownloadRecord &a, const DownloadRecord &b) {
            // Orders by disc, then by number on the disc, so disc 1 track 9 comes before disc 2
            // track 1. A missing number counts as 0 and goes first.
            const auto place = [](const Track &t) { return std::pair(t.disc.value_or(0), t.index.value_or(0)); };
            return place(a.track) < place(b.track);
        });
        for (const DownloadRecord &r : list) {
            g.trackKeys << r.track.ratingKey;
            g.added = std::min(g.added, r.added);
        }
        groups_.insert(g.id(), g);
    }
}

void Downloads::saveGroups() {
    // Encoded here on the calling thread, so the writer's closure holds finished bytes and never
    // touches groups_.
    const QByteArray bytes = strictjson::encodeList(oldestFirst(groups_.values()));
    groupsWriter_->save([bytes] { return bytes; });
}

void Downloads::waitForWrites() {
    recordsWriter_->flush();
    groupsWriter_->flush();
    unpinQueue_.waitIdle();
}

// Changes the records, queues a save and passes a copy to the object's thread. The mutation runs
// with lock_ held, so it must be short and must not call methods that take the lock.
void Downloads::update(const std::function<void(Records &)> &mutation) {
    Records copy;
    quint64 seq = 0;
    {
        std::lock_guard l(lock_);
        mutation(state_);
        copy = state_;
        // Its own storage before it leaves the lock: the next mutation then writes state_ in place while workers
        // read the copy, with no shared storage whose reference count they would have to synchronise on.
        copy.detach();
        seq = ++stateSeq_;
        // Handed over under the lock, so the writer's newest snapshot is the newest state (two workers).
        recordsWriter_->save([copy] { return strictjson::encodeList(oldestFirst(copy.values())); });
    }
    // Copies may reach the screens out of order (two workers); the newest one stays.
    auto apply = [this, copy, seq] {
        // Each copy is the whole state, so dropping an older one loses nothing: if copy 8 arrives
        // before copy 7, it already contains the change made in 7.
        if (seq <= recordsSeq_)
            return;
        recordsSeq_ = seq;
        if (records_ == copy)
            return;
        records_ = copy;
        emit recordsChanged();
        bump();
    };
    // On the object's own thread records_ is current as soon as update() returns; from a worker it
    // follows later through the event loop.
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection); // worker -> GUI thread
}

// ---- queue

void Downloads::enqueueLocked(const QString &key) {
    // The caller holds lock_. A mark left by an earlier removal would end the new download at its
    // first check, so it goes first.
    cancelled_.remove(key);
    // Zero progress marks the track as waiting and, through publish(), keeps the background hold
    // on.
    prog_.insert(key, 0.0f);
    if (!queue_.contains(key))
        queue_ << key;
    wake_.notify_all();
}

void Downloads::enqueue(const QString &key) {
    {
        std::lock_guard l(lock_);
        enqueueLocked(key);
    }
    publish();
}

// Sends a numbered copy of the progress to the object's thread, in the same way as update() does
// for records. Call it without lock_, which it takes itself.
void Downloads::publish() {
    Progress copy;
    quint64 seq = 0;
    {
        std::lock_guard l(lock_);
        copy = prog_;
        seq = ++progSeq_;
    }
    auto apply = [this, copy, seq] {
        if (seq <= progressSeq_)
            return;
        progressSeq_ = seq;
        if (progress_ != copy) {
            progress_ = copy;
            emit progressChanged();
            bump();
        }
        // Queued tracks have entries too, so the hold lasts until the last waiting or running
        // download is gone.
        holdBackground(!copy.isEmpty());
    };
    if (QThread::currentThread() == thread())
        apply();
    else
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection); // worker -> GUI thread
}

void Downloads::holdBackground(bool on) {
    // Passes on only changes of state, so the hold function gets one call for each start and each
    // end.
    if (on == held_)
        return;
    held_ = on;
    if (hold_)
        hold_(on);
}

void Downloads::bump() {
    ++revision_;
    emit revisionChanged();
}

void Downloads::retryFailed() {
    QList<DownloadRecord> failed;
    {
        std::lock_guard l(lock_);
        for (const DownloadRecord &r : std::as_const(state_))
            if (r.error)
                failed << r;
    }
    // The lock was released in between, so a record may have been removed since; it is looked up
    // again and not recreated.
    update([&failed](Records &s) {
        for (const DownloadRecord &r : failed)
            if (auto it = s.find(r.track.ratingKey); it != s.end())
                it->error.reset();
    });
    // Queued after the errors are cleared. A key whose record has vanished does no harm: run()
    // finds no record and drops its progress.
    for (const DownloadRecord &r : failed)
        enqueue(r.track.ratingKey);
}

// ---- workers

QString Downloads::failureText(const QString &message) {
    // Exceptions other than AppError arrive here with an empty message and get this general text.
    return message.isEmpty() ? QStringLiteral("Download failed") : message;
}

float Downloads::share(int index, int count, qint64 present, qint64 total) {
    // An unknown total counts as nothing present. With 50 of 100 bytes of the second of four
    // files, the result is (0.5 + 1) / 4 = 0.375.
    const float f = total < 1 ? 0.0f : float(present) / float(total);
    return (f + float(index)) / float(count);
}

void Downloads::work() {
    for (;;) {
        QString key;
        {
            std::unique_lock l(lock_);
            wake_.wait(l, [this] { return stopping_ || !queue_.isEmpty(); });
            // Stopping wins over queued keys, so they are left unrun; their records are still
            // unfinished and bring them back at the next start.
            if (stopping_)
                return;
            key = queue_.takeFirst();
        }
        run(key);
    }
}

void Downloads::setWifiRecheckMs(int ms) {
    std::lock_guard l(lock_);
    wifiRecheck_ = ms;
}

bool Downloads::wifiAllowed() const {
    const QJsonValue stored = settings_->value(kWifiOnly);
    // Only a stored false lifts the rule; a missing value or one of another type keeps downloads
    // to unmetered networks.
    if (stored.isBool() && !stored.toBool())
        return true;
    return unmetered_.load();
}

bool Downloads::cancelled(const QString &key) const {
    std::lock_guard l(lock_);
    // Shut-down counts as cancellation, so long transfers need just this one check to end for
    // either reason.
    return stopping_ || cancelled_.contains(key);
}

void Downloads::finish(const QString &key, const QStringList &plan) {
    bool removed = false;
    {
        std::lock_guard l(lock_);
        // Looks at the removal mark alone, not at stopping_: files of a download interrupted by
        // shut-down stay pinned for its next run.
        removed = cancelled_.contains(key);
        prog_.remove(key);
    }
    // The removal may have unpinned before this run pinned: the run cleans up after itself.
    if (removed)
        unpinLater(plan);
    publish();
}

void Downloads::fail(const QString &key, const QString &message, const QStringList &plan) {
    // A removed download records nothing.
    if (cancelled(key))
        return finish(key, plan);
    const QString text = failureText(message);
    update([&](Records &s) {
        // The removal can still come between the check above and this change, so a missing record
        // is left missing.
        if (auto it = s.find(key); it != s.end())
            it->error = text;
    });
    finish(key, plan);
}

// Carries one download from its record to done. Exits after the first check go through finish() or
// fail(), which clear the progress entry and, for a removed track, unpin the planned files.
void Downloads::run(const QString &key) {
    DownloadRecord record;
    {
        std::lock_guard l(lock_);
        const auto it = state_.constFind(key);
        // A record that is gone or already done leaves the local one empty, and the empty rating
        // key below ends the run.
        if (it == state_.cend() || it->done)
            prog_.remove(key);
        else
            record = *it;
    }
    if (record.track.ratingKey.isEmpty()) {
        publish();
        return;
    }

    // The Wi-Fi rule is checked once, before the download starts.
    while (!wifiAllowed()) {
        std::unique_lock l(lock_);
        if (stopping_ || cancelled_.contains(key)) {
            l.unlock();
            return finish(key, {});
        }
        // Looked at again under the lock the changes notify under, so none of them is missed.
        if (wifiAllowed())
            break;
        // A wake-up for another reason, such as a newly queued key, only leads to one more round
        // of the loop.
        wake_.wait_for(l, std::chrono::milliseconds(wifiRecheck_));
    }

    struct File {
        QString key;
        CachedResource::UrlProvider url;
    };
    std::vector<File> files;
    const std::optional<StemEntry> entry = stems_->find(record.track);
    if (entry) {
        // The same effective quality goes into the preparation, the cache key and the address, so
        // the key describes the file that is really fetched.
        const StemQuality quality = stems_->effectiveQuality(settings_->stemQuality());
        stems_->prepare(*entry, quality);
        for (const StemFile &f : entry->stems)
            files.push_back({CacheKeys::stem(*entry, f, quality),
                             [stems = stems_, e = *entry, f, quality] { return stems->fileUrl(e, f, quality); }});
    } else {
        if (!record.track.partKey)
            return fail(key, QStringLiteral("No file on the server"), {});
        // Asked only when a block is missing: a complete file needs no server.
        files.push_back({CacheKeys::plex(record.track),
                         [plex = plex_, track = record.track] { return plex->streamUrlNow(track); }});
    }

    QStringList plan;
    for (const File &f : files)
        plan << f.key;
    // Saved before the first pin, because remove() reads the record's keys to learn what to unpin.
    // If the record is already gone, the run still holds the plan and passes it to finish().
    update([&](Records &s) {
        if (auto it = s.find(key); it != s.end()) {
            it->keys = plan;
            it->stems = entry.has_value();
        }
    });

    const int n = int(files.size());
    for (int i = 0; i < n; ++i) {
        // Checked before each pin, so a removed download pins nothing new.
        if (cancelled(key))
            return finish(key, plan);
        // Each acquire is matched by the release below, which is reached after a failure too
        // because the exceptions are caught first.
        const auto resource = cache_->acquire(files[size_t(i)].key, files[size_t(i)].url);
        resource->pin();
        std::optional<std::chrono::steady_clock::time_point> last;
        const auto progress = [&](qint64 present, qint64 total) {
            const auto now = std::chrono::steady_clock::now();
            // The first report goes through since there is no earlier time; later ones are dropped
            // until the interval has passed, which limits the copies publish() sends.
            if (last && now - *last <= std::chrono::milliseconds(progressEveryMs))
                return;
            last = now;
            {
                std::lock_guard l(lock_);
                // A late report must not bring back the entry that remove() has just deleted, or
                // the track would look active again.
                if (prog_.contains(key))
                    prog_[key] = share(i, n, present, total);
            }
            publish();
        };
        QString error;
        bool threw = false;
        try {
            resource->downloadAll(progress, [this, &key] { return cancelled(key); });
        } catch (const AppError &e) {
            threw = true;
            error = e.message();
        } catch (const std::exception &) {
            threw = true;
        }
        cache_->release(resource);
        if (threw)
            return fail(key, error, plan);
    }
    // Catches a removal or shut-down during the last file, so an interrupted download is not
    // marked done.
    if (cancelled(key))
        return finish(key, plan);

    if (entry) {
        // Asked once so the answer lands in the offline response cache; the answer itself is not needed.
        QMetaObject::invokeMethod(
            this,
            [stems = stems_, e = *entry] { // worker -> GUI thread
                // The server and the entry are parameters, not captures: a coroutine keeps its
                // parameters in its own frame, while the lambda object is gone once this statement
                // ends, with the coroutine perhaps still suspended.
                [](StemServer *s, StemEntry e) -> QCoro::Task<> { co_await s->peaks(std::move(e), peakBuckets); }(stems,
                                                                                                                  e);
            },
            Qt::QueuedConnection);
    }
    if (const auto art = plex_->artUrl(record.track.thumb, artPx))
        ArtLoader::shared().prefetch(*art);

    update([&](Records &s) {
        if (auto it = s.find(key); it != s.end()) {
            it->done = true;
            it->error.reset();
        }
    });
    // The removal mark is read once more in here, so a removal after the last check still gets its
    // files unpinned.
    finish(key, plan);
}

void Downloads::unpinLater(const QStringList &cacheKeys) {
    if (cacheKeys.isEmpty())
        return;
    // Done on a queue of its own so the caller doesn't wait for the cache. The destructor waits
    // for this queue, so the cache must live at least until then.
    unpinQueue_.post([cache = cache_, cacheKeys] {
        for (const QString &k : cacheKeys)
            cache->unpin(k);
    });
}

// ---- group operations

void Downloads::download(const QList<Track> &tracks) {
    QList<Track> kept;
    {
        std::lock_guard l(lock_);
        QSet<QString> seen;
        for (const Track &t : tracks) {
            if (seen.contains(t.ratingKey))
                continue;
            seen << t.ratingKey;
            const auto it = state_.constFind(t.ratingKey);
            // New and failed tracks are taken; waiting, running and finished ones are left alone.
            // For A, A, B (done) and C (failed), A and C remain.
            if (it == state_.cend() || it->failed())
                kept << t;
        }
    }
    if (kept.isEmpty())
        return;
    // A failed record is replaced by a fresh one, with the track as passed in and a new stamp.
    // Records go in before the keys are queued, because a worker drops a key that has no record.
    update([&kept](Records &s) {
        for (const Track &t : kept)
            s.insert(t.ratingKey, DownloadRecord::make(t));
    });
    {
        std::lock_guard l(lock_);
        for (const Track &t : kept)
            enqueueLocked(t.ratingKey);
    }
    publish();
}

// Stores the group with these tracks as its whole list, downloads what is new and removes what
// fell out. If the list goes from 1, 2, 3 to 2, 3, 4, track 4 is fetched and track 1 is handed to
// prune().
void Downloads::download(const DownloadGroup &group, const QList<Track> &tracks) {
    const QString id = group.id();
    const auto existing = groups_.constFind(id);
    QSet<QString> old;
    // Copied before the insert because the argument may refer to an element of groups_, as it does
    // when update() calls this.
    DownloadGroup stored = group;
    if (existing != groups_.cend()) {
        old = QSet<QString>(existing->trackKeys.cbegin(), existing->trackKeys.cend());
        // An update keeps the date of the first download, so the group holds its place in the
        // list.
        stored.added = existing->added;
    }
    stored.trackKeys.clear();
    for (const Track &t : tracks)
        stored.trackKeys << t.ratingKey;
    groups_.insert(id, stored);
    emit groupsChanged();
    bump();
    saveGroups();
    download(tracks);
    prune(old - QSet<QString>(stored.trackKeys.cbegin(), stored.trackKeys.cend()));
}

// Removes those of the given tracks that no group lists any more. groups_ must already hold the
// new state, or the old list would still protect them.
void Downloads::prune(const QSet<QString> &keys) {
    QSet<QString> wanted;
    for (const DownloadGroup &g : std::as_const(groups_))
        for (const QString &k : g.trackKeys)
            wanted << k;
    QList<Track> tracks;
    bool any = false;
    for (const QString &k : keys) {
        if (wanted.contains(k))
            continue;
        any = true;
        if (const auto it = records_.constFind(k); it != records_.cend())
            tracks << it->track;
    }
    if (any)
        remove(tracks);
}

void Downloads::remove(const QList<Track> &tracks) {
    QSet<QString> keys;
    for (const Track &t : tracks)
        keys << t.ratingKey;
    QStringList cacheKeys;
    {
        std::lock_guard l(lock_);
        // Marks, collects and dequeues under one lock. A worker in the middle of one of these
        // tracks sees the mark and cleans up its own plan, including files pinned after the
        // unpinning below.
        cancelled_ += keys;
        for (const QString &k : keys) {
            if (const auto it = state_.constFind(k); it != state_.cend())
                cacheKeys += it->keys;
            queue_.removeAll(k);
            prog_.remove(k);
        }
        wake_.notify_all(); // a removed download waiting for Wi-Fi ends now
    }
    // Comes after the cache keys were collected, since it deletes the records that hold them.
    update([&keys](Records &s) {
        for (const QString &k : keys)
            s.remove(k);
    });
    publish();
    unpinLater(cacheKeys);
}

void Downloads::removeGroup(const QString &id) {
    const auto it = groups_.constFind(id);
    if (it == groups_.cend())
        return;
    // Copied out first, because the erase destroys the group the iterator points to.
    const QStringList keys = it->trackKeys;
    groups_.erase(it);
    emit groupsChanged();
    bump();
    saveGroups();
    prune(QSet<QString>(keys.cbegin(), keys.cend()));
}

std::optional<DownloadGroup> Downloads::group(DownloadGroup::Kind kind, const QString &key) const {
    const auto it = groups_.constFind(DownloadGroup::idOf(kind, key));
    if (it == groups_.cend())
        return std::nullopt;
    return *it;
}

QList<DownloadRecord> Downloads::looseRecords() const {
    QSet<QString> listed;
    for (const DownloadGroup &g : groups_)
        for (const QString &k : g.trackKeys)
            listed << k;
    QList<DownloadRecord> out;
    for (const DownloadRecord &r : records_)
        if (!listed.contains(r.track.ratingKey))
            out << r;
    return oldestFirst(out);
}

// The group is taken by value, so it outlives the waits even if the original is removed meanwhile.
QCoro::Task<std::optional<QList<Track>>> Downloads::serverTracks(DownloadGroup group) {
    QList<Track> tracks;
    if (group.kind == DownloadGroup::Kind::stemPlaylist) {
        if (stemPlaylistTracks_)
            tracks = stemPlaylistTracks_(group.key).value_or(QList<Track>());
    } else {
        try {
            switch (group.kind) {
            case DownloadGroup::Kind::playlist:
                tracks = co_await plex_->playlistTracks(group.key);
                break;
            case DownloadGroup::Kind::album:
                tracks = co_await plex_->albumTracks(group.key);
                break;
            case DownloadGroup::Kind::artist:
                tracks = co_await plex_->artistTracks(group.key);
                break;
            case DownloadGroup::Kind::stemPlaylist:
                break;
            }
        } catch (const std::exception &) {
            co_return std::nullopt;
        }
    }
    // An empty answer is treated like a failure, so it can't clear a group and delete its
    // downloads.
    if (tracks.isEmpty())
        co_return std::nullopt;
    co_return tracks;
}

QCoro::Task<bool> Downloads::update(QString id) {
    QPointer<Downloads> self(this);
    const auto it = groups_.constFind(id);
    if (it == groups_.cend())
        co_return false;
    const auto tracks = co_await serverTracks(*it);
    // The object may have been destroyed during the wait, so self is tested before any member is
    // used.
    if (!self || !tracks)
        co_return false;
    // Looked up again because the group may have been removed or changed during the wait, which
    // also makes the old iterator unusable.
    const auto now = groups_.constFind(id);
    if (now == groups_.cend())
        co_return false;
    download(*now, *tracks);
    co_return true;
}

QCoro::Task<> Downloads::refresh() {
    ++refreshes_;
    QPointer<Downloads> self(this);
    // Works on a copy, since download() changes groups_ during the loop and so may others while it
    // waits.
    const QList<DownloadGroup> snapshot = groups_.values();
    for (const DownloadGroup &g : snapshot) {
        const auto tracks = co_await serverTracks(g);
        if (!self)
            co_return;
        if (!tracks)
            continue;
        const auto now = groups_.constFind(g.id());
        if (now == groups_.cend())
            continue;
        QStringList keys;
        for (const Track &t : *tracks)
            keys << t.ratingKey;
        // The order counts as well, so a reordered list is stored anew. An unchanged one is
        // skipped, and its failed tracks are not retried, unlike in update() for a single group.
        if (keys != now->trackKeys)
            download(*now, *tracks);
    }
}

// ---- lookups for the screens

QVariantMap Downloads::record(const QString &ratingKey) const {
    const auto it = records_.constFind(ratingKey);
    if (it == records_.cend())
        return {};
    return {{QStringLiteral("ratingKey"), ratingKey},
            {QStringLiteral("title"), it->track.title},
            {QStringLiteral("artist"), it->track.artist},
            {QStringLiteral("album"), it->track.album},
            {QStringLiteral("done"), it->done},
            {QStringLiteral("failed"), it->failed()},
            {QStringLiteral("error"), it->error.value_or(QString())},
            {QStringLiteral("stems"), it->stems},
            {QStringLiteral("files"), int(it->keys.size())},
            {QStringLiteral("added"), it->added}};
}

double Downloads::progressOf(const QString &ratingKey) const {
    const auto it = progress_.constFind(ratingKey);
    // -1 means not queued or running, which sets it apart from 0 for a download that is waiting.
    return it == progress_.cend() ? -1.0 : double(*it);
}

QVariantMap Downloads::groupInfo(const QString &id) const {
    const auto it = groups_.constFind(id);
    return it == groups_.cend() ? QVariantMap() : groupMap(*it);
}

QStringList Downloads::groupIds() const {
    QStringList out;
    for (const DownloadGroup &g : oldestFirst(groups_.values()))
        out << g.id();
    return out;
}
