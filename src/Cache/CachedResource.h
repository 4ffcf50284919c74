#pragma once
// One open remote media file: blocking random-access reads over a sparse block file, filled on demand
// with HTTP range requests, plus read-ahead and a full fill. Made by MediaCache::acquire and closed
// by its last MediaCache::release. Any thread except the GUI thread for the blocking calls
// (readAt, totalLength, downloadAll); prefetch and pin from any thread.
#include "Cache/Bits.h"

#include <QString>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class MediaCache;
class MediaTransfer;

class CachedResource : public std::enable_shared_from_this<CachedResource> {
public:
    static constexpr qint64 blockSize = 65536;
    static constexpr qint64 demandRun = 8; // blocks an on-demand read fetches at once
    static constexpr qint64 fillRun = 32;  // blocks a fill fetches at once
    static constexpr int saveEvery = 32;   // stored blocks between metadata saves
    // The most a body without a stated length may bring: such a body is held on disk before anything
    // vouches for it, so it gets far less room than the cache's limit.
    static constexpr qint64 unknownLengthCap = qint64(1) << 30;
    static qint64 unknownLengthMost(qint64 cacheLimit);

    using UrlProvider = std::function<std::optional<QUrl>()>;
    using Progress = std::function<void(qint64 present, qint64 total)>;

    ~CachedResource();
    CachedResource(const CachedResource &) = delete;
    CachedResource &operator=(const CachedResource &) = delete;

    // Blocks until the bytes are on disk, copies up to `count` of them from `offset` and returns how
    // many; -1 at or past the end. Throws MediaError.
    qint64 readAt(qint64 offset, char *buffer, qint64 count);
    // The total length, fetching the first blocks when it is not known yet. Throws MediaError.
    qint64 totalLength();
    // Starts one background fill of the missing blocks from the read head; returns at once.
    void prefetch();
    // Fills every missing block on the calling thread; `progress` gets (bytes present, length) after
    // each run; returns when `cancelled` answers true. Throws the first fetch error.
    void downloadAll(const Progress &progress, const std::function<bool()> &cancelled);
    // Marks the file as a download's (never evicted) and saves at once.
    void pin();

    const QString &id() const { return id_; }
    // Whether every block is on disk.
    bool isComplete() const;
    // Known length, -1 while unknown; never fetches.
    qint64 knownLength() const;
    // Blocks of a file `length` bytes long (0 to CacheMeta::maxLength).
    static qint64 blocksFor(qint64 length) { return length <= 0 ? 0 : (length + blockSize - 1) / blockSize; }

private:
    friend class MediaCache;
    struct Run {
        qint64 lo = 0, hi = -1;
    };

    CachedResource(MediaCache *cache, QString id, QString dataFile, QString metaFile, UrlProvider url);
    // Loads the saved state (MediaCache::acquire, before anyone else sees the resource).
    void restore(qint64 length, const Bits &bits, bool pinned);
    // A later opener's address serves the next fetches: an address re-chosen after a failed stream
    // must not lose to the one that failed while its reader is still closing. Null keeps the current one.
    void useUrl(UrlProvider url);
    // Last release: wakes every waiter, stops fetches, saves, closes the file once no I/O holds it.
    void close();
    void unpinOpen();

    qint64 blockCountLocked() const; // unbounded while the length is unknown
    bool completeLocked() const;
    void awaitBlock(qint64 b);
    Run claimRunLocked(qint64 first, qint64 most);
    // One range request: begun (asked), received (stored), ended (claims released, failure kept).
    struct Fetching {
        Run run;
        bool demand = false;
        std::shared_ptr<MediaTransfer> transfer;
        QUrl url;
        qint64 from = 0, end = 0; // the bytes asked for
    };
    // What a fill does next: nothing left, wait for a block another fetch brings, or fetch a run.
    struct Pick {
        enum Kind { done, wait, fetch } kind = done;
        qint64 block = 0;
        Run run{0, 0};
    };
    Pick pickLocked(bool followHead); // claims the run it answers
    void fetch(Run run, bool demand);
    void beginFetch(Fetching &f);
    void receiveFetch(Fetching &f);
    void endFetch(Fetching &f, std::exception_ptr error);
    void learnLength(qint64 length);
    // A body of unknown length, written to the data file as it arrives; answers its length.
    qint64 streamUnknownLength(MediaTransfer &transfer, const std::function<std::exception_ptr()> &transportError);
    // Empties the data file after a failed body of unknown length.
    void discardUnvouched();
    void closeFdLocked(); // ioMutex_ held
    void storeBlock(qint64 i, qint64 basedOn, const char *data, qint64 size, bool lastOfFetch);
    // Writes the metadata now (pin, unpin, close, a changed file).
    void saveMeta(bool final = false, bool syncData = false);
    // Queues a save on the cache's metadata writer: a fill never waits for the disk to settle.
    void saveMetaLater();
    void fillAll(bool followHead, const std::function<bool()> &cancelled, const Progress &progress);
    int ioAcquire();
    void ioRelease();
    void pwriteAll(const char *data, qint64 size, qint64 offset);

    const QString id_, dataFile_, metaFile_;
    MediaCache *const cache_; // outlives every resource

    mutable std::mutex mutex_; // "cond": guards everything below up to ioMutex_
    UrlProvider url_;          // called outside the lock: it may block
    std::condition_variable cond_;
    Bits bits_;
    Bits claimed_;
    std::exception_ptr failure_;
    int unsaved_ = 0;
    bool prefetching_ = false;
    qint64 lastRead_ = 0;
    bool closed_ = false;
    bool saveDone_ = false;    // the closing save ran: no later save may resurrect the entry
    bool savePending_ = false; // a queued save will take the latest state
    qint64 length_ = -1;
    bool pinned_ = false;
    std::vector<std::shared_ptr<MediaTransfer>> transfers_;

    std::mutex ioMutex_; // guards the descriptor and its users
    int fd_ = -1;
    int ioUsers_ = 0;
    bool ioClosed_ = false;
    std::atomic<bool> lengthKnown_{false}; // length_ >= 0, readable under ioMutex_ alone

    quint64 saveSeq_ = 0; // guarded by mutex_: numbers the saved states

    std::mutex saveMutex_; // one write at a time; an older state never replaces a newer one
    quint64 writtenSeq_ = 0;
};
