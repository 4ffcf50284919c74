#include "Cache/CachedResource.h"
#include "Cache/CacheMeta.h"
#include "Cache/MediaCache.h"
#include "Cache/MediaError.h"
#include "Cache/MediaNet.h"
#include "Cache/MediaTransfer.h"
#include "Core/TransportError.h"

#include <QDateTime>
#include <QFile>
#include <QNetworkRequest>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 B = CachedResource::blockSize;

qint64 blocksFor(qint64 length) { return CachedResource::blocksFor(length); }

[[noreturn]] void raise(const char *message) { throw MediaError(QString::fromLatin1(message)); }

// "bytes a-b/T": first byte, last byte, total (-1 for "*"); nullopt when it does not parse.
struct ContentRange {
    qint64 first = -1, last = -1, total = -1;
};
std::optional<ContentRange> parseContentRange(const QByteArray &value) {
    QByteArray v = value.trimmed();
    if (!v.startsWith("bytes "))
        return std::nullopt;
    v = v.mid(6).trimmed();
    const int dash = v.indexOf('-');
    const int slash = v.lastIndexOf('/');
    if (dash <= 0 || slash < dash)
        return std::nullopt;
    ContentRange r;
    bool ok1 = false, ok2 = false;
    r.first = v.left(dash).toLongLong(&ok1);
    r.last = v.mid(dash + 1, slash - dash - 1).toLongLong(&ok2);
    if (!ok1 || !ok2 || r.first < 0 || r.last < r.first)
        return std::nullopt;
    const QByteArray total = v.mid(slash + 1);
    if (total != "*") {
        bool ok = false;
        r.total = total.toLongLong(&ok);
        if (!ok || r.total <= r.last)
            r.total = -1; // teaches nothing
    }
    return r;
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

} // namespace

CachedResource::CachedResource(MediaCache *cache, QString id, QString dataFile, QString metaFile, UrlProvider url)
    : id_(std::move(id)), dataFile_(std::move(dataFile)), metaFile_(std::move(metaFile)), cache_(cache),
      url_(std::move(url)) {}

CachedResource::~CachedResource() {
    if (fd_ >= 0)
        ::close(fd_);
}

void CachedResource::restore(qint64 length, const Bits &bits, bool pinned) {
    std::lock_guard g(mutex_);
    length_ = length < 0 || length > CacheMeta::maxLength ? -1 : length;
    lengthKnown_ = length_ >= 0;
    bits_ = length_ < 0 && length >= 0 ? Bits() : bits;
    if (length_ >= 0)
        bits_.truncate(blocksFor(length_));
    pinned_ = pinned;
}

qint64 CachedResource::blockCountLocked() const {
    return length_ < 0 ? std::numeric_limits<qint64>::max() : blocksFor(length_);
}

bool CachedResource::completeLocked() const { return length_ >= 0 && bits_.count() >= blocksFor(length_); }

bool CachedResource::isComplete() const {
    std::lock_guard g(mutex_);
    return completeLocked();
}

qint64 CachedResource::knownLength() const {
    std::lock_guard g(mutex_);
    return length_;
}

qint64 CachedResource::readAt(qint64 offset, char *buffer, qint64 count) {
    qint64 length;
    {
        std::lock_guard g(mutex_);
        length = length_;
    }
    if (length < 0) {
        awaitBlock(0);
        std::lock_guard g(mutex_);
        length = length_;
    }
    if (offset < 0 || offset >= length)
        return -1;
    const qint64 n = qMin(length - offset, count);
    if (n < 1)
        return 0;
    const qint64 last = (offset + n - 1) / B;
    for (qint64 b = offset / B; b <= last; ++b)
        awaitBlock(b);
    {
        std::lock_guard g(mutex_);
        if (length_ != length)
            raise("media changed on the server"); // the blocks waited for belong to another file
        lastRead_ = last;
    }
    const int fd = ioAcquire();
    qint64 done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, buffer + done, size_t(n - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ioRelease();
            raise("read failed");
        }
        if (got == 0)
            break;
        done += got;
    }
    ioRelease();
    return done;
}

qint64 CachedResource::totalLength() {
    {
        std::lock_guard g(mutex_);
        if (length_ >= 0)
            return length_;
    }
    awaitBlock(0);
    std::lock_guard g(mutex_);
    return length_;
}

void CachedResource::awaitBlock(qint64 b) {
    using namespace std::chrono;
    milliseconds waited{0};
    std::unique_lock lk(mutex_);
    for (;;) {
        if (closed_)
            raise("closed");
        if (b >= blockCountLocked() || bits_.has(b))
            return;
        if (claimed_.has(b)) {
            const auto t0 = steady_clock::now();
            cond_.wait_for(lk, milliseconds(cache_->timing.waitSliceMs));
            waited += duration_cast<milliseconds>(steady_clock::now() - t0);
            if (waited.count() > cache_->timing.waitLimitMs && claimed_.has(b) && !bits_.has(b) && !closed_) {
                if (failure_)
                    std::rethrow_exception(failure_);
                raise("timed out waiting for data");
            }
            continue;
        }
        const Run run = claimRunLocked(b, demandRun);
        lk.unlock();
        fetch(run, true);
        lk.lock();
    }
}

CachedResource::Run CachedResource::claimRunLocked(qint64 first, qint64 most) {
    const qint64 count = blockCountLocked();
    qint64 last = first;
    while (last + 1 < count && last + 1 - first + 1 <= most && !bits_.has(last + 1) && !claimed_.has(last + 1))
        ++last;
    for (qint64 i = first; i <= last; ++i)
        claimed_.set(i);
    return {first, last};
}

void CachedResource::fetch(Run run, bool demand) {
    Fetching f{run, demand};
    try {
        beginFetch(f);
        receiveFetch(f);
    } catch (...) {
        endFetch(f, std::current_exception());
        throw;
    }
    endFetch(f, nullptr);
}

void CachedResource::endFetch(Fetching &f, std::exception_ptr error) {
    if (f.transfer && !f.transfer->finished())
        f.transfer->abort();
    {
        std::lock_guard g(mutex_);
        if (error)
            failure_ = error;
        // Our claims that were not delivered (a stored block has already lost its claim).
        for (qint64 i = f.run.lo; i <= f.run.hi; ++i)
            claimed_.clear(i);
        if (f.transfer)
            std::erase(transfers_, f.transfer);
    }
    cond_.notify_all();
}

void CachedResource::useUrl(UrlProvider url) {
    if (!url)
        return;
    std::lock_guard g(mutex_);
    url_ = std::move(url);
}

void CachedResource::beginFetch(Fetching &f) {
    const Run run = f.run;
    UrlProvider provider;
    {
        std::lock_guard g(mutex_);
        provider = url_;
    }
    const std::optional<QUrl> url = provider ? provider() : std::nullopt;
    if (!url || !url->isValid() || url->isEmpty())
        raise("no URL");
    f.url = *url;
    qint64 length;
    {
        std::lock_guard g(mutex_);
        if (closed_)
            raise("closed");
        length = length_;
    }
    const qint64 from = run.lo * B;
    qint64 end = (run.hi + 1) * B;
    if (length >= 0 && length < end)
        end = length;

    QNetworkRequest req(*url);
    req.setRawHeader("Range", "bytes=" + QByteArray::number(from) + '-' + QByteArray::number(end - 1));
    req.setRawHeader("Accept-Encoding", "identity");
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setTransferTimeout(cache_->timing.requestTimeoutMs);
    // Six connections per host at most: playback reads must not queue behind read-ahead.
    req.setPriority(f.demand ? QNetworkRequest::HighPriority : QNetworkRequest::LowPriority);
    f.from = from;
    f.end = end;

    const MediaCache::Timing &t = cache_->timing;
    f.transfer = cache_->net_->get(req, {t.fetchDeadlineMs, t.paceWindowMs, t.minBytesPerSec});
    {
        std::lock_guard g(mutex_);
        if (closed_)
            raise("closed");
        transfers_.push_back(f.transfer); // close() aborts it
    }
}

void CachedResource::receiveFetch(Fetching &f) {
    const Run run = f.run;
    const std::optional<QUrl> url = f.url;
    const std::shared_ptr<MediaTransfer> transfer = f.transfer;
    const qint64 from = f.from, end = f.end;

    // A request that ended without (all of) its answer: "closed" when close() ended it, else the
    // transport error as the request layer words it.
    auto transportError = [&]() -> std::exception_ptr {
        if (transfer->aborted()) {
            std::lock_guard g(mutex_);
            if (closed_)
                return std::make_exception_ptr(MediaError(QStringLiteral("closed")));
        }
        return std::make_exception_ptr(TransportError::of(transfer->error(), transfer->timedOut(), *url));
    };

    MediaTransfer::Head head;
    if (!transfer->waitHead(&head)) {
        if (transfer->error() == QNetworkReply::NoError)
            raise("no response");
        std::rethrow_exception(transportError());
    }

    qint64 bodyStart = 0;  // file offset of the body's first byte
    qint64 firstBlock = 0; // first block to store
    qint64 total = -1;     // length the answer states
    bool wholeFile = false;
    if (head.status == 200) {
        wholeFile = true;
        total = head.contentLength; // a short body is then caught, not taken as the length
    } else if (head.status == 206) {
        const auto range = head.contentRange.isEmpty() ? std::nullopt : parseContentRange(head.contentRange);
        if (range) {
            if (range->first != from)
                raise("server sent the wrong range");
            total = range->total;
            // The bytes the range names must be the body's and the ones asked for (cut at the end).
            qint64 knownTotal = total;
            if (knownTotal < 0) {
                std::lock_guard g(mutex_);
                knownTotal = length_;
            }
            const qint64 lastWanted = (knownTotal >= 0 ? qMin(end, knownTotal) : end) - 1;
            if (range->last != lastWanted || (head.contentLength >= 0 && head.contentLength != range->last - from + 1))
                raise("server sent the wrong range");
        } else if (!head.contentRange.isEmpty()) {
            raise("server sent the wrong range"); // nothing tells which bytes these are
        } else if (head.contentLength != end - from) {
            std::lock_guard g(mutex_);
            if (length_ < 0)
                raise("server sent no length");
            raise("server sent the wrong range");
        }
        bodyStart = from;
        firstBlock = run.lo;
    } else {
        throw MediaError::httpStatus(head.status, *url);
    }

    // A whole-file answer of unknown size: its length is the body's, known only at its end.
    QByteArray pending;
    bool streamed = false;
    if (wholeFile && total < 0) {
        total = streamUnknownLength(*transfer, transportError);
        streamed = true;
    }
    if (total >= 0)
        learnLength(total);
    qint64 known;
    {
        std::lock_guard g(mutex_);
        known = length_;
    }
    if (known < 0)
        raise("server sent no length");

    const qint64 lastBlock = blocksFor(known) - 1;
    const qint64 lastToStore = wholeFile ? lastBlock : qMin(run.hi, lastBlock);
    qint64 pendingAt = bodyStart; // file offset of pending[pos]
    qsizetype pos = 0;
    for (qint64 i = firstBlock; i <= lastToStore; ++i) {
        const qint64 blockStart = i * B;
        const qint64 blockEnd = qMin(blockStart + B, known);
        if (streamed) {
            storeBlock(i, known, nullptr, 0, i == lastToStore); // already in the data file
            continue;
        }
        while (pendingAt + (pending.size() - pos) < blockEnd) {
            QByteArray chunk;
            if (!transfer->take(&chunk)) {
                if (transfer->aborted() || transfer->timedOut())
                    std::rethrow_exception(transportError());
                raise("connection ended early"); // blocks stored before stay stored
            }
            if (pos > 0) {
                pending.remove(0, pos);
                pos = 0;
            }
            pending += chunk;
        }
        const char *data = pending.constData() + pos + (blockStart - pendingAt);
        storeBlock(i, known, data, blockEnd - blockStart, i == lastToStore);
        const qint64 consumed = blockEnd - pendingAt;
        pos += consumed;
        pendingAt = blockEnd;
    }
}

qint64 CachedResource::streamUnknownLength(MediaTransfer &transfer,
                                           const std::function<std::exception_ptr()> &transportError) {
    // Written block by block, never held whole: the body may be endless. Its blocks are marked only
    // once its end gives the length; until then they are bytes on disk that nothing vouches for, so
    // the cache counts them as they come and a failure takes them away again.
    const qint64 most = unknownLengthMost(cache_->limit());
    QByteArray pending;
    qint64 at = 0; // file offset of pending[0]
    qint64 counted = 0;
    try {
        QByteArray chunk;
        while (transfer.take(&chunk)) {
            pending += chunk;
            if (at + pending.size() > most) {
                transfer.abort();
                throw MediaError(QStringLiteral("media too large for the cache: over %1 MB without a stated length")
                                     .arg(most >> 20));
            }
            const qint64 whole = pending.size() / B * B;
            if (whole > 0) {
                pwriteAll(pending.constData(), whole, at);
                pending.remove(0, whole);
                at += whole;
            }
            if (at > 0 && (counted == 0 || at - counted >= 16 * B)) { // the first block, then every megabyte
                counted = at;
                cache_->noteStreamed(id_, at);
            }
            std::lock_guard g(mutex_);
            if (closed_)
                raise("closed");
        }
        if (transfer.error() != QNetworkReply::NoError) {
            if (transfer.aborted() || transfer.timedOut())
                std::rethrow_exception(transportError());
            raise("connection ended early");
        }
        if (!pending.isEmpty())
            pwriteAll(pending.constData(), pending.size(), at);
    } catch (...) {
        discardUnvouched();
        if (counted > 0)
            cache_->noteStreamed(id_, 0);
        throw;
    }
    return at + pending.size();
}

qint64 CachedResource::unknownLengthMost(qint64 limit) {
    return qBound<qint64>(B, qMin(limit / 4, unknownLengthCap), CacheMeta::maxLength);
}

void CachedResource::discardUnvouched() {
    // Only while no other fetch may be writing the same bytes, and only while no length vouches for any.
    std::lock_guard g(mutex_);
    if (length_ >= 0 || transfers_.size() > 1)
        return;
    std::lock_guard io(ioMutex_);
    if (fd_ >= 0)
        (void)::ftruncate(fd_, 0);
}

void CachedResource::learnLength(qint64 length) {
    if (length > CacheMeta::maxLength)
        raise("server stated an impossible length");
    {
        std::lock_guard g(mutex_);
        if (length == length_)
            return;
        if (length_ < 0) {
            length_ = length;
            lengthKnown_ = true;
            bits_.truncate(blocksFor(length));
            return;
        }
        // The server's file is not the one cached: none of the cached bytes can be trusted, and
        // this answer was cut to the old length, so it marks nothing either.
        length_ = length;
        bits_ = Bits();
    }
    cond_.notify_all();
    saveMeta();
    raise("media changed on the server");
}

void CachedResource::storeBlock(qint64 i, qint64 basedOn, const char *data, qint64 size, bool lastOfFetch) {
    bool have;
    {
        std::lock_guard g(mutex_);
        if (closed_)
            raise("closed");
        if (length_ != basedOn)
            raise("media changed on the server");
        have = bits_.has(i);
    }
    if (!have && data)
        pwriteAll(data, size, i * B);
    bool save = false;
    {
        std::lock_guard g(mutex_);
        if (closed_)
            raise("closed");
        if (length_ != basedOn)
            raise("media changed on the server");
        if (!bits_.has(i)) {
            bits_.set(i);
            ++unsaved_;
        }
        claimed_.clear(i);
        failure_ = nullptr;
        // Decided here, under the lock, so two storing threads never both skip or both take it.
        if (unsaved_ >= saveEvery || (lastOfFetch && unsaved_ > 0 && completeLocked())) {
            save = true;
            unsaved_ = 0;
        }
    }
    cond_.notify_all();
    if (save)
        saveMetaLater();
}

void CachedResource::saveMetaLater() {
    {
        std::lock_guard g(mutex_);
        if (savePending_ || saveDone_)
            return;
        savePending_ = true;
    }
    // Hand-off to the metadata writer; the closure keeps the resource alive until it has saved.
    cache_->metaQueue_.post([self = shared_from_this()] { self->saveMeta(false, true); });
}

void CachedResource::saveMeta(bool final, bool syncData) {
    CacheMeta m;
    qint64 present;
    quint64 seq;
    {
        std::lock_guard g(mutex_);
        if (saveDone_)
            return;
        if (final)
            saveDone_ = true;
        savePending_ = false;
        unsaved_ = 0;
        m.length = length_;
        m.bits = bits_.base64();
        m.pinned = pinned_;
        m.access = nowMs();
        present = bits_.count() * B;
        seq = ++saveSeq_;
    }
    if (syncData) {
        // The metadata must never vouch for blocks still only in memory: flush the ones it names.
        try {
            const int fd = ioAcquire();
            ::fdatasync(fd);
            ioRelease();
        } catch (const MediaError &) {
            return; // closed: the closing save has the last word
        }
    }
    std::lock_guard s(saveMutex_);
    if (seq < writtenSeq_)
        return; // a newer state is already written
    writtenSeq_ = seq;
    m.write(metaFile_); // a failed write leaves the bitmap in memory authoritative
    cache_->noteSaved(id_, qMin(qMax<qint64>(m.length, 0), present), m.access, m.pinned);
}

CachedResource::Pick CachedResource::pickLocked(bool followHead) {
    const qint64 n = blockCountLocked();
    if (closed_ || bits_.count() >= n)
        return {Pick::done, 0, {}};
    qint64 f = bits_.nextClear(qBound<qint64>(0, followHead ? lastRead_ : 0, n - 1));
    if (f >= n)
        f = bits_.nextClear(0);
    if (f >= n)
        return {Pick::done, 0, {}};
    if (claimed_.has(f)) {
        qint64 free = f + 1;
        while (free < n && (bits_.has(free) || claimed_.has(free)))
            ++free;
        if (free >= n)
            return {Pick::wait, f, {}}; // only blocks another fetch is bringing are missing
        f = free;
    }
    return {Pick::fetch, f, claimRunLocked(f, fillRun)};
}

void CachedResource::fillAll(bool followHead, const std::function<bool()> &cancelled, const Progress &progress) {
    if (knownLength() < 0)
        awaitBlock(0);
    if (cancelled && cancelled())
        return;
    // The next run's request goes out while the current one streams in, so a fill never idles for
    // a round trip between runs. Whatever way the fill ends, that request is withdrawn.
    std::optional<Fetching> ahead;
    struct Withdraw {
        CachedResource *self;
        std::optional<Fetching> &ahead;
        ~Withdraw() {
            if (ahead)
                self->endFetch(*ahead, nullptr);
        }
    } withdraw{this, ahead};
    auto report = [&] {
        if (!progress)
            return;
        qint64 present, length;
        {
            std::lock_guard g(mutex_);
            length = length_;
            present = qMin(length, bits_.count() * B);
        }
        progress(present, length);
    };
    for (;;) {
        Fetching current;
        if (ahead) {
            current = std::move(*ahead);
            ahead.reset();
        } else {
            Pick pick;
            {
                std::lock_guard g(mutex_);
                if (closed_)
                    raise("closed");
                pick = pickLocked(followHead);
            }
            if (pick.kind == Pick::done)
                return;
            if (pick.kind == Pick::wait) {
                awaitBlock(pick.block);
                report();
                if (cancelled && cancelled())
                    return;
                continue;
            }
            current = Fetching{pick.run, false};
            try {
                beginFetch(current);
            } catch (...) {
                endFetch(current, std::current_exception());
                throw;
            }
        }
        Pick next;
        {
            std::lock_guard g(mutex_);
            next = pickLocked(followHead);
        }
        if (next.kind == Pick::fetch) {
            ahead = Fetching{next.run, false};
            try {
                beginFetch(*ahead);
            } catch (...) {
                endFetch(*ahead, std::current_exception()); // the next round meets it again
                ahead.reset();
            }
        }
        try {
            receiveFetch(current);
        } catch (...) {
            endFetch(current, std::current_exception());
            throw;
        }
        endFetch(current, nullptr);
        report();
        if (cancelled && cancelled())
            return;
    }
}

void CachedResource::prefetch() {
    {
        std::lock_guard g(mutex_);
        if (prefetching_ || closed_ || completeLocked())
            return; // decoders call this after every read: nothing to start once all is here
        prefetching_ = true;
    }
    // Hand-off to a prefetch worker; the closure keeps the resource alive until the fill ends.
    cache_->prefetchQueue_.post([self = shared_from_this()] {
        try {
            self->fillAll(true,
                          [&self] {
                              std::lock_guard g(self->mutex_);
                              return self->closed_;
                          },
                          {});
        } catch (const std::exception &) {
            // read-ahead is best effort; the reader fetches what it needs itself
        }
        std::lock_guard g(self->mutex_);
        self->prefetching_ = false;
    });
}

void CachedResource::downloadAll(const Progress &progress, const std::function<bool()> &cancelled) {
    fillAll(false, cancelled, progress);
}

void CachedResource::pin() {
    {
        std::lock_guard g(mutex_);
        pinned_ = true;
    }
    saveMeta();
}

void CachedResource::unpinOpen() {
    {
        std::lock_guard g(mutex_);
        pinned_ = false;
    }
    saveMeta();
}

void CachedResource::close() {
    std::vector<std::shared_ptr<MediaTransfer>> inFlight;
    {
        std::lock_guard g(mutex_);
        closed_ = true;
        inFlight = transfers_;
    }
    cond_.notify_all();
    for (const auto &t : inFlight)
        t->abort();
    saveMeta(true);
    std::lock_guard g(ioMutex_);
    ioClosed_ = true;
    if (ioUsers_ == 0 && fd_ >= 0)
        closeFdLocked();
}

void CachedResource::closeFdLocked() {
    // Bytes of a file whose length never came are vouched for by nothing: they must not outlive it.
    if (!lengthKnown_.load())
        (void)::ftruncate(fd_, 0);
    ::close(fd_);
    fd_ = -1;
}

int CachedResource::ioAcquire() {
    std::lock_guard g(ioMutex_);
    if (ioClosed_)
        raise("closed");
    if (fd_ < 0) {
        const QByteArray path = QFile::encodeName(dataFile_);
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            throw MediaError(QString::fromLocal8Bit(std::strerror(errno)));
    }
    ++ioUsers_;
    return fd_;
}

void CachedResource::ioRelease() {
    std::lock_guard g(ioMutex_);
    // The descriptor is closed only when no read or write holds it, so its number is never reused
    // under a late I/O.
    if (--ioUsers_ == 0 && ioClosed_ && fd_ >= 0)
        closeFdLocked();
}

void CachedResource::pwriteAll(const char *data, qint64 size, qint64 offset) {
    const int fd = ioAcquire();
    qint64 done = 0;
    while (done < size) {
        const ssize_t put = ::pwrite(fd, data + done, size_t(size - done), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 1) {
            ioRelease();
            raise("write failed");
        }
        done += put;
    }
    ioRelease();
}
