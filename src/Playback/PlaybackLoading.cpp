// The player's opening of tracks (source choice, the session build, the load task) and its hand-over to
// the next item (the pre-open, precaching and the engine's events). GUI thread, except where a function
// says it runs on the "open" pool.
#include "Playback/PlaybackManager.h"

#include "Cache/MediaCache.h"
#include "Core/CancelledError.h"
#include "Core/Log.h"
#include "Core/PlainError.h"
#include "Core/Settings.h"
#include "Downloads/CacheKeys.h"
#include "Engine/DecoderPool.h"
#include "Engine/FrameMath.h"
#include "Engine/ResourceDataSource.h"
#include "Engine/StemDecoder.h"
#include "Engine/StemEngine.h"
#include "Engine/TrackSession.h"
#include "Playback/Stems.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>

namespace {

// Each stem name once, in mixing order: two files under one name would play the same stem twice.
QStringList stemNamesOf(const StemEntry &entry) {
    QStringList names;
    for (const StemFile &f : entry.stems)
        if (!names.contains(f.name))
            names << f.name;
    return Stems::sort(names);
}

// What one decoder of a new session reads.
struct OpenSource {
    QString name;
    QString key;
    std::optional<QUrl> url;
    QString hint;
};

// The outcome of `open` as it crosses back from the pool: QtConcurrent keeps only its own exceptions.
struct OpenOutcome {
    std::shared_ptr<TrackSession> session;
    QString error;
    bool cancelled = false;
};

std::chrono::milliseconds ms(int n) { return std::chrono::milliseconds(n); }

// The engine reads a track's stems once each holds its start threshold, and primes the output with a little
// less: a decoder's first fill must hold both.
static_assert(StemDecoder::kFirstFillFrames >= 2 * StemEngine::kStartFrames);

} // namespace

// ---- loading ----------------------------------------------------------------------------------------------

QCoro::Task<> PlaybackManager::runLoad(QueueItem item, qint64 positionMs, int index, bool play, CancelToken cancel) {
    QPointer<PlaybackManager> self(this);
    std::optional<Opened> opened;
    QString error;
    try {
        auto opening = openDetached(item.track, positionMs, cancel);
        opened = co_await std::move(opening);
    } catch (const AppError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self || cancel.isCancelled()) {
        // Overtaken: whatever was opened goes back, nothing is reported.
        if (opened)
            opened->session->releaseSources();
        co_return;
    }
    loadTask_.reset();
    if (opened) {
        currentToken_ = opened->session->token;
        currentEntry_ = opened->entry;
        applySession(*opened->session, opened->entry);
        engine_->load(opened->session, playWhenReady_); // a pause during the open is honoured
        // A seek made while the item opened (the scrubber, a lyric line, a remote, a restart) wins.
        if (pendingPositionMs_ != positionMs)
            engine_->seekTo(pendingPositionMs_);
        failures_ = 0;
        reports_.newPlay();
        reportTimeline(playWhenReady_ ? QStringLiteral("playing") : QStringLiteral("paused"));
        loadWaveform(item.track, opened->entry);
        prepareNext();
        co_return;
    }
    setBuffering(false);
    report(QStringLiteral("Couldn't play \u201c") + item.track.title + QStringLiteral("\u201d: ") + error);
    ++failures_;
    if (failures_ <= 2 && index + 1 < queue_.size()) {
        load(index + 1, 0, play);
    } else {
        failures_ = 0;
        setPlayWhenReady(false);
    }
    changed();
}

bool PlaybackManager::itemCached(const Track &track) const {
    if (const auto entry = stems_->find(track))
        return stemsCached(*entry);
    return track.partKey && cache_->isComplete(plexKey(track));
}

QCoro::Task<bool> PlaybackManager::cachedOffThread(Track track) {
    // The cache's state is on disk: looked at on the "open" pool, answered back here.
    QFuture<bool> looking = QtConcurrent::run(&openPool_, [this, track] { return itemCached(track); });
    co_return co_await tasks_.wait(looking);
}

QCoro::Task<PlaybackManager::Opened> PlaybackManager::openDetached(Track track, qint64 positionMs, CancelToken cancel) {
    QPointer<PlaybackManager> self(this);
    const auto gone = [&] { return !self || cancel.isCancelled(); };

    // The index lookup and the cache's state, off this thread (both read the disk).
    struct Look {
        std::optional<StemEntry> entry;
        bool stemsCached = false;
        bool originalCached = false;
    };
    QFuture<Look> looking = QtConcurrent::run(&openPool_, [this, track] {
        Look l;
        l.entry = stems_->find(track);
        l.stemsCached = l.entry && stemsCached(*l.entry);
        l.originalCached = cache_->isComplete(plexKey(track));
        return l;
    });
    const Look look = co_await tasks_.wait(looking);
    if (gone())
        throw CancelledError();

    bool useStems = look.stemsCached;
    if (look.entry && !useStems) {
        // Only the server's first answer decides: a short, bounded wait for it.
        for (int i = 0; i < timing.statusPolls && stems_->status().kind == StemServerStatus::Kind::unknown; ++i) {
            co_await tasks_.sleep(ms(timing.statusPollMs));
            if (gone())
                throw CancelledError();
        }
        useStems = stems_->status().kind == StemServerStatus::Kind::online;
    }

    if (useStems) {
        std::optional<Opened> got;
        QString error;
        try {
            auto opening = openOn(track, positionMs, look.entry, std::nullopt, cancel);
            got = co_await std::move(opening);
        } catch (const CancelledError &) {
            throw;
        } catch (const AppError &e) {
            error = e.message();
        }
        if (got)
            co_return std::move(*got);
        if (gone())
            throw CancelledError();
        Log::e(QStringLiteral("play"), QStringLiteral("stems for ") + track.title + QStringLiteral(" failed (") +
                                           error + QStringLiteral("), playing from Plex"));
        stems_->refresh(false); // not awaited: the original plays meanwhile
    }

    std::optional<QUrl> stream;
    if (!look.originalCached) {
        auto asking = plex_->streamUrl(track);
        stream = co_await std::move(asking);
        if (gone())
            throw CancelledError();
    }
    QString first;
    try {
        auto opening = openOn(track, positionMs, std::nullopt, stream, cancel);
        Opened got = co_await std::move(opening);
        co_return got;
    } catch (const CancelledError &) {
        throw;
    } catch (const AppError &e) {
        first = e.message();
    }
    if (gone())
        throw CancelledError();
    // A cached file failed on its own bytes: a new address would not help.
    if (look.originalCached)
        throw PlainError(first);
    auto rerouting = plex_->reroute(QStringLiteral("stream failed"));
    const bool moved = co_await std::move(rerouting);
    if (gone())
        throw CancelledError();
    if (!moved)
        throw PlainError(first);
    auto asking = plex_->streamUrl(track);
    stream = co_await std::move(asking);
    if (gone())
        throw CancelledError();
    auto retrying = openOn(track, positionMs, std::nullopt, stream, cancel);
    Opened got = co_await std::move(retrying);
    co_return got;
}

QCoro::Task<PlaybackManager::Opened> PlaybackManager::openOn(Track track, qint64 positionMs,
                                                             std::optional<StemEntry> entry, std::optional<QUrl> stream,
                                                             CancelToken cancel) {
    // Blocks a thread of the "open" pool; the outcome is carried back to this thread by the future.
    QFuture<OpenOutcome> opening = QtConcurrent::run(&openPool_, [this, track, positionMs, entry, stream, cancel] {
        OpenOutcome out;
        try {
            out.session = open(track, positionMs, entry, stream, cancel).session;
        } catch (const CancelledError &) {
            out.cancelled = true;
        } catch (const AppError &e) {
            out.error = e.message();
        } catch (const std::exception &e) {
            out.error = QString::fromUtf8(e.what());
        }
        return out;
    });
    OpenOutcome out = co_await tasks_.wait(opening);
    if (out.cancelled)
        throw CancelledError();
    if (!out.session)
        throw PlainError(out.error);
    co_return Opened{std::move(out.session), std::move(entry)};
}

PlaybackManager::Opened PlaybackManager::open(const Track &track, qint64 positionMs,
                                              const std::optional<StemEntry> &entry, const std::optional<QUrl> &stream,
                                              const CancelToken &cancel) {
    std::vector<OpenSource> sources;
    if (entry) {
        const StemQuality q = qualityFor(*entry);
        stems_->prepare(*entry, q);
        for (const QString &name : stemNamesOf(*entry)) {
            const auto file = std::find_if(entry->stems.cbegin(), entry->stems.cend(),
                                           [&](const StemFile &f) { return f.name == name; });
            OpenSource s;
            s.name = name;
            s.hint = q == StemQuality::Lossless ? QFileInfo(file->file).suffix() : QStringLiteral("opus");
            s.key = CacheKeys::stem(*entry, *file, q);
            s.url = stems_->fileUrl(*entry, *file, q);
            sources.push_back(std::move(s));
        }
        if (sources.empty())
            throw PlainError(QStringLiteral("No stems listed for this track"));
    } else {
        if (!track.partKey)
            throw PlainError(QStringLiteral("Plex has no file for this track"));
        OpenSource s;
        s.name = QStringLiteral("mix");
        s.hint = track.partFile ? QFileInfo(*track.partFile).suffix() : track.codec.value_or(QString());
        s.key = plexKey(track);
        if (stream) {
            s.url = stream;
        } else if (const auto routed = plex_->route(*track.partKey)) {
            s.url = routed->first->partUrl(routed->second);
        }
        sources.push_back(std::move(s));
    }

    std::vector<std::shared_ptr<StemDecoder>> decoders;
    QStringList names;
    for (const OpenSource &s : sources) {
        MediaCache *cache = cache_;
        auto res = cache->acquire(s.key, [url = s.url] { return url; });
        auto data = std::make_shared<ResourceDataSource>(res, [cache, res] { cache->release(res); });
        data->setRetryPause(std::chrono::milliseconds(timing.readRetryPauseMs));
        decoders.push_back(std::make_shared<StemDecoder>(*decoders_, s.name, std::move(data), ringFrames, s.hint));
        names << s.name;
    }
    const auto fail = [&](const QString &text) {
        for (const auto &d : decoders)
            d->release();
        throw PlainError(text);
    };
    // All started before any is waited for: the files open in parallel.
    for (const auto &d : decoders)
        d->start(0, 0);
    for (const auto &d : decoders) {
        QDeadlineTimer deadline(timing.openTimeoutMs);
        // Waited for in slices, so a newer load or the player's end stops the wait at once.
        while (!d->waitPrepared(std::chrono::milliseconds(50))) {
            if (cancel.isCancelled()) {
                for (const auto &x : decoders)
                    x->release();
                throw CancelledError();
            }
            if (deadline.hasExpired())
                fail(QStringLiteral("Timed out opening ") + d->name());
        }
        if (d->failed())
            fail(d->errorMessage());
    }
    const int rate = decoders.front()->sampleRate();
    for (const auto &d : decoders)
        if (d->sampleRate() != rate)
            fail(QStringLiteral("Stems have mixed sample rates"));

    const qint64 token = nextToken();
    std::vector<std::shared_ptr<StemSource>> stemSources(decoders.begin(), decoders.end());
    auto session = std::make_shared<TrackSession>(token, names, std::move(stemSources));
    if (positionMs >= 1)
        session->seek(FrameMath::mulDiv(positionMs, rate, 1000)); // the request the engine's seek sends
    {
        std::lock_guard<std::mutex> g(tokenLock_);
        lastOpened_ = session;
    }
    return Opened{session, entry};
}

StemQuality PlaybackManager::qualityFor(const StemEntry &entry) const {
    const StemQuality q = stems_->effectiveQuality(settings_->stemQuality());
    if (entry.stems.isEmpty() || cache_->isComplete(CacheKeys::stem(entry, entry.stems.first(), q)))
        return q;
    // Only the first file is asked: what is cached at some quality plays without the network.
    for (const StemQuality c : SettingEnums::allCases<StemQuality>())
        if (cache_->isComplete(CacheKeys::stem(entry, entry.stems.first(), c)))
            return c;
    return q;
}

void PlaybackManager::applySession(const TrackSession &session, const std::optional<StemEntry> &entry) {
    setSource(entry ? SourceKind::Stems : SourceKind::Original);
    setStemNames(session.names);
    const qint64 frames = session.durationFrames();
    const int rate = session.sampleRate();
    if (frames > 0 && rate > 0)
        setDurationMs(FrameMath::mulDiv(frames, 1000, rate));
    pushMix();
    changed();
}

// ---- the next item ----------------------------------------------------------------------------------------

std::optional<int> PlaybackManager::upcomingIndex() const {
    if (queue_.isEmpty() || index_ < 0)
        return std::nullopt;
    if (repeatMode_ == RepeatMode::One)
        return index_;
    if (index_ + 1 < queue_.size())
        return index_ + 1;
    if (repeatMode_ == RepeatMode::All)
        return 0;
    return std::nullopt;
}

void PlaybackManager::prepareNext() {
    if (nextTask_)
        nextTask_->cancel();
    nextTask_.reset();
    engine_->queueNext(nullptr, 0);
    const std::optional<int> upcoming = upcomingIndex();
    if (!upcoming)
        return;
    CancelToken cancel;
    nextTask_ = cancel;
    // Polls, opens, then precaches; started from the event loop like a load.
    QMetaObject::invokeMethod(
        this,
        [this, item = queue_[*upcoming], upcoming = *upcoming, cancel] {
            if (!cancel.isCancelled())
                preOpen(item, upcoming, cancel);
        },
        Qt::QueuedConnection);
}

QCoro::Task<> PlaybackManager::preOpen(QueueItem item, int upcoming, CancelToken cancel) {
    QPointer<PlaybackManager> self(this);
    const auto gone = [&] { return !self || cancel.isCancelled(); };
    // The next item waits for the current one to play and be complete: the network serves one at a time.
    for (;;) {
        if (gone())
            co_return;
        bool ready = false;
        if (current_ && engine_->playing() && !engine_->buffering()) {
            auto checking = cachedOffThread(current_->track);
            ready = co_await std::move(checking);
            if (gone())
                co_return;
        }
        if (ready)
            break;
        co_await tasks_.sleep(ms(timing.pollMs));
    }
    std::optional<Opened> opened;
    try {
        auto opening = openDetached(item.track, 0, cancel);
        opened = co_await std::move(opening);
    } catch (...) {
        // Silent: the current item ends by itself and the next one then loads the ordinary way.
    }
    if (!opened)
        co_return;
    if (gone()) {
        opened->session->releaseSources();
        co_return;
    }
    queued_.insert(opened->session->token, Queued{item.uid, opened->entry});
    engine_->queueNext(opened->session, fadeMs(item.track));
    auto precaching = precacheAhead(upcoming, cancel);
    co_await std::move(precaching);
}

int PlaybackManager::fadeMs(const Track &into) const {
    const int s = settings_->crossfadeSec();
    if (s < 1)
        return 0;
    // Consecutive songs of one album join without a fade.
    if (settings_->sweetFades() && current_ && current_->track.albumKey && into.albumKey &&
        *current_->track.albumKey == *into.albumKey)
        return 0;
    return s * 1000;
}

void PlaybackManager::crossfadeChanged() {
    const std::optional<int> upcoming = upcomingIndex();
    if (!upcoming)
        return;
    engine_->setNextFade(fadeMs(queue_[*upcoming].track));
}

QCoro::Task<> PlaybackManager::precacheAhead(int from, CancelToken cancel) {
    QPointer<PlaybackManager> self(this);
    const auto gone = [&] { return !self || cancel.isCancelled(); };
    const int n = settings_->precacheCount();
    // One item at a time, in queue order, each held open until its files are complete.
    for (int k = 1; k < n; ++k) {
        if (gone())
            co_return;
        const int i = from + k;
        if (i < 0 || i >= queue_.size())
            co_return;
        const Track track = queue_[i].track;
        auto checking = cachedOffThread(track);
        bool cached = co_await std::move(checking);
        if (gone())
            co_return;
        if (cached)
            continue;
        std::optional<Opened> opened;
        try {
            auto opening = openDetached(track, 0, cancel);
            opened = co_await std::move(opening);
        } catch (...) {
            // Ignored: the item is fetched when it comes up.
        }
        if (!opened) {
            if (gone())
                co_return;
            continue;
        }
        for (int c = 0; !gone() && c < timing.precacheChecks; ++c) {
            auto again = cachedOffThread(track);
            cached = co_await std::move(again);
            if (cached || gone())
                break;
            co_await tasks_.sleep(ms(timing.pollMs));
        }
        // What arrived stays in the cache as ordinary entries; nothing is pinned.
        opened->session->releaseSources();
    }
}

// ---- engine events ---------------------------------------------------------------------------------------------

void PlaybackManager::onEngineState() {
    setBuffering(engine_->buffering() || loadTask_.has_value());
    changed();
}

void PlaybackManager::onTransition(qint64 token, qint64 endedMs) {
    if (token == currentToken_ || !queued_.contains(token))
        return;
    const Queued adopted = queued_.value(token);
    queued_.clear();
    reports_.scrobble(); // still about the outgoing session
    reports_.leave(stoppedAt(endedMs));
    currentToken_ = token;
    int index = -1;
    for (int i = 0; i < queue_.size(); ++i)
        if (queue_[i].uid == adopted.uid) {
            index = i;
            break;
        }
    if (index < 0) // the queue changed meanwhile
        index = std::min(index_ + 1, int(queue_.size()) - 1);
    setIndex(index);
    setCurrent(index >= 0 && index < queue_.size() ? std::optional<QueueItem>(queue_[index]) : std::nullopt);
    currentEntry_ = adopted.entry;
    pendingPositionMs_ = 0;
    reports_.newPlay();
    if (!current_)
        return;
    setDurationMs(current_->track.durationMs);
    setWaveform(std::nullopt);
    setMix(startMix(*current_));
    setSource(adopted.entry ? SourceKind::Stems : SourceKind::Original);
    setStemNames(adopted.entry ? stemNamesOf(*adopted.entry) : QStringList{QStringLiteral("mix")});
    pushMix();
    loadWaveform(current_->track, adopted.entry);
    reportTimeline(QStringLiteral("playing"));
    prepareNext();
    changed();
    save();
}

qint64 PlaybackManager::stoppedAt(qint64 endedMs) const {
    if (endedMs < 0)
        return positionMs();
    return durationMs_ > 0 ? std::min(endedMs, durationMs_) : endedMs;
}

void PlaybackManager::onEnded(qint64 token, qint64 endedMs) {
    if (token != currentToken_)
        return;
    reports_.scrobble();
    // Where it ended as heard: not where the last report found it.
    reports_.leave(stoppedAt(endedMs));
    currentToken_ = -1;
    if (const std::optional<int> upcoming = upcomingIndex()) {
        load(*upcoming, 0, true);
        return;
    }
    // At 0 before the views hear of the pause: they read the position then.
    pendingPositionMs_ = 0;
    setPlayWhenReady(false);
    finished_ = true; // items added now play after the one that ended
    changed();
    save();
}

void PlaybackManager::onError(qint64 token, const QString &message) {
    if (token != currentToken_)
        return;
    report(QStringLiteral("Playback stopped: ") + message);
    currentToken_ = -1;
    ++failures_;
    if (index_ + 1 >= queue_.size() || failures_ > 2) {
        setPlayWhenReady(false);
        changed();
        return;
    }
    load(index_ + 1, 0, playWhenReady_);
}
