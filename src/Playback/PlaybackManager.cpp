/*
 * Holds the play queue and drives the stem engine from it: transport commands, queue edits, radio
 * and session events change the observable fields here, and load() turns one queue item into a
 * play. Each load gets a CancelToken, so a newer command can call off an older open, and
 * currentToken_ ties engine snapshots to the current play. While the saved queue is being read,
 * commands that would touch it are parked by later() and replayed by adopt(). Most changes end in
 * changed(), which tells the listeners and tops up the radio, and in save(), which stores a
 * snapshot.
 */
#include "Playback/PlaybackManager.h"

#include "Cache/MediaCache.h"
#include "Core/Assign.h"
#include "Core/CancelledError.h"
#include "Core/Delays.h"
#include "Core/Log.h"
#include "Core/Settings.h"
#include "Core/Uptime.h"
#include "Downloads/CacheKeys.h"
#include "EQ/EqController.h"
#include "Engine/StemEngine.h"
#include "Engine/StemEngineListener.h"
#include "Platform/AirRoute.h"
#include "Platform/AudioSession.h"
#include "Platform/Interruption.h"
#include "Playback/MixPresets.h"
#include "Playback/MixRules.h"
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QDir>
#include <QPointer>
#include <algorithm>
#include <cmath>

// The engine's listener: the engine holds it weakly and calls it on the GUI thread; it outlives
// nothing of the player, whose death it notices through the guarded pointer.
class PlaybackManager::Events : public StemEngineListener {
public:
    explicit Events(PlaybackManager *pm) : pm_(pm) {}
    void onEngineState() override {
        if (pm_)
            pm_->onEngineState();
    }
    void onTransition(qint64 token, qint64 endedMs) override {
        if (pm_)
            pm_->onTransition(token, endedMs);
    }
    void onEnded(qint64 token, qint64 endedMs) override {
        if (pm_)
            pm_->onEnded(token, endedMs);
    }
    void onError(qint64 token, const QString &message) override {
        if (pm_)
            pm_->onError(token, message);
    }

private:
    QPointer<PlaybackManager> pm_;
};

namespace {

// Awaits a start and turns what it throws into a message for the listener. Both parameters are
// taken by value, so the coroutine frame owns them across the suspension. The player may be
// destroyed while this waits, hence the check of pm afterwards; an exception with an empty text
// reports nothing.
QCoro::Task<> reportFailure(QCoro::Task<> start, QPointer<PlaybackManager> pm) {
    QString error;
    try {
        co_await std::move(start);
    } catch (const AppError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (pm && !error.isEmpty())
        pm->report(error);
}

} // namespace

// A null session or null delays fall back on the shared real ones. radio_ and reports_ receive
// lambdas rather than values, so they read the live queue, index and position at each call. Some
// of those lambdas use engine_, which is created only in the body, so they must not be called
// before that.
PlaybackManager::PlaybackManager(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache,
                                 DecoderPool *decoders, EqController *eq, const QString &dir, EngineFactory engines,
                                 AudioSession *session, Delays *delays, QObject *parent)
    : QObject(parent), settings_(settings), plex_(plex), stems_(stems), cache_(cache), decoders_(decoders), eq_(eq),
      session_(session ? session : &AudioSession::shared()), engines_(std::move(engines)),
      delays_(delays ? delays : &Delays::real()), events_(std::make_shared<Events>(this)), waveforms_(plex, stems),
      radio_(plex, &random_, this,
             {[this]() -> const QList<QueueItem> & { return queue_; }, [this] { return index_; },
              [this](const QList<Track> &tracks) { insert(int(queue_.size()), tracks, std::nullopt); },
              [this] {
                  emit stationChanged();
                  save();
              }}),
      reports_({[this] { return current_ ? &*current_ : nullptr; }, [this] { return positionMs(); },
                [this] { return durationMs_; }, [this] { return playWhenReady_; },
                [this] { return engine_->snapshot().token == currentToken_; }},
               plex, delays_, this, tasks_.token()) {
    openPool_.setObjectName(QStringLiteral("open"));
    openPool_.setMaxThreadCount(6); // a load, the next item and one precache, with room for the cache checks
    // The factory is kept, not just used once: onMediaServicesReset() calls it again to build a
    // replacement engine.
    if (!engines_)
        engines_ = [](std::weak_ptr<StemEngineListener> listener) {
            return std::make_unique<StemEngine>(std::move(listener));
        };

    queueStore_ = std::make_unique<QueueStore>(QDir(dir).filePath(QStringLiteral("queue.json")), delays_, this,
                                               [this] { return snapshot(); });
    trace << QStringLiteral("files");

    songMixes_ = std::make_unique<SongMixStore>(QDir(dir).filePath(QStringLiteral("song-mixes.json")));
    trace << QStringLiteral("songMixes");

    master_ = settings_->masterVolume();
    trace << QStringLiteral("master");

    engine_ = engines_(events_);
    connect(engine_.get(), &StemEngine::dropoutsChanged, this, &PlaybackManager::outputHealthChanged);
    trace << QStringLiteral("engine");

    // Every later parameter set reaches whichever engine is current.
    QPointer<PlaybackManager> self(this);
    eq_->onParams = [self](const std::optional<EqParams> &params) {
        if (self && self->engine_)
            self->engine_->setEqParams(params);
    };
    trace << QStringLiteral("eqHook");
    // The hook above covers later changes only, so the parameters in force now are pushed once by
    // hand. A replacement engine needs the same push.
    engine_->setEqParams(eq_->currentParams());
    trace << QStringLiteral("eqParams");
    engine_->setMasterGain(MixRules::masterGain(master_));
    trace << QStringLiteral("masterGain");

    speed_ = settings_->playbackSpeed();
    engine_->setSpeed(speed_);
    trace << QStringLiteral("speed");

    // The restore comes after the engine is built and configured, because adopt() may replay
    // commands that use the engine.
    restore();
    trace << QStringLiteral("restore");
    observeSession();
    trace << QStringLiteral("observeSession");

    // The callback is set before the loop starts, so no report can go out without it.
    reports_.reported = [this](const QString &state, qint64 position) { emit timelineReported(state, position); };
    reports_.start();
    trace << QStringLiteral("reportLoop");
}

PlaybackManager::~PlaybackManager() {
    // Snapshots already handed over are written; a save still waiting for its 0.5 s is not.
    songMixes_.reset();
    // From here on save() finds no store and does nothing, so the unwinding below cannot write a
    // half-dismantled queue.
    queueStore_.reset();
    if (loadTask_)
        loadTask_->cancel();
    if (nextTask_)
        nextTask_->cancel();
    // Every coroutine waiting on the pool or a timer unwinds now; reports under way are aborted.
    tasks_.cancel();
    // A cancelled open stops waiting for its decoders and releases them; nothing may outlive the player.
    openPool_.waitForDone();
    // The controller comes from outside and is not deleted here, so the hook is taken back rather
    // than left pointing to a player that is gone.
    if (eq_)
        eq_->onParams = nullptr;
}

// ---- observable state -----------------------------------------------------------------------------------

void PlaybackManager::setQueue(QList<QueueItem> queue) { assign(this, queue_, queue, &PlaybackManager::queueChanged); }
// -1 stands for no current item; other values are positions in queue_. The current item is held
// separately in current_, so an edit that shifts the queue must adjust the index, while current_
// may stay as it is.
void PlaybackManager::setIndex(int index) { assign(this, index_, index, &PlaybackManager::indexChanged); }
void PlaybackManager::setCurrent(std::optional<QueueItem> item) {
    assign(this, current_, item, &PlaybackManager::currentChanged);
}
void PlaybackManager::setPlayWhenReady(bool on) {
    assign(this, playWhenReady_, on, &PlaybackManager::playWhenReadyChanged);
}
void PlaybackManager::setBuffering(bool on) { assign(this, buffering_, on, &PlaybackManager::bufferingChanged); }
void PlaybackManager::setShuffle(bool on) { assign(this, shuffle_, on, &PlaybackManager::shuffleChanged); }
void PlaybackManager::setSource(SourceKind source) { assign(this, source_, source, &PlaybackManager::sourceChanged); }
void PlaybackManager::setStemNames(QStringList names) {
    assign(this, stemNames_, names, &PlaybackManager::stemNamesChanged);
}
void PlaybackManager::setMix(Mix mix) { assign(this, mix_, mix, &PlaybackManager::mixChanged); }
void PlaybackManager::setWaveform(std::optional<Waveform> waveform) {
    assign(this, waveform_, waveform, &PlaybackManager::waveformChanged);
}
void PlaybackManager::setDurationMs(qint64 ms) { assign(this, durationMs_, ms, &PlaybackManager::durationMsChanged); }
void PlaybackManager::setKaraokeFlag(bool on) { assign(this, karaoke_, on, &PlaybackManager::karaokeChanged); }

// An absent value becomes an invalid QVariant, which lets a reader tell no item from a
// default-built one.
QVariant PlaybackManager::currentValue() const { return current_ ? QVariant::fromValue(*current_) : QVariant(); }
QVariant PlaybackManager::waveformValue() const { return waveform_ ? QVariant::fromValue(*waveform_) : QVariant(); }
QVariant PlaybackManager::messageValue() const { return message_ ? QVariant::fromValue(*message_) : QVariant(); }

// ---- construction -----------------------------------------------------------------------------------------

void PlaybackManager::restore() {
    // A missing file is known at once. One that is there may be large (a queue of 150 000 songs): it is
    // read, decoded and numbered on the pool, and only the result is taken here.
    if (!queueStore_->exists())
        return;
    // Set before the read starts: adopt() clears the flag, so setting it afterwards would leave it
    // on for good if the read finished at once. While it is on, later() parks commands and
    // snapshot() gives nothing to write.
    restoring_ = true;
    readSaved();
}

QCoro::Task<> PlaybackManager::readSaved() {
    QueueStore::Restored r;
    try {
        r = co_await tasks_.wait(queueStore_->read());
    } catch (const CancelledError &) {
        co_return; // the player goes
    }
    adopt(std::move(r));
}

void PlaybackManager::adopt(QueueStore::Restored r) {
    // Cleared first, so that the commands replayed below run their bodies instead of being parked
    // again.
    restoring_ = false;
    if (std::optional<SavedQueue> &q = r.saved) {
        // Numbering goes on from the value the store gives, because uids must stay distinct
        // between restored and newly added items.
        nextUid_ = r.nextUid;
        setQueue(std::move(q->items));
        unshuffled_ = q->unshuffled;
        setShuffle(q->unshuffled.has_value());
        assign(this, repeatMode_, q->repeatMode, &PlaybackManager::repeatModeChanged);
        setMix(q->mix);
        radio_.restore(q->station);
        // A saved index may not fit the queue. With 5 items, 9 becomes 4 and -7 becomes -1; with
        // an empty queue both bounds are -1, so the result is no current item.
        const int index = std::clamp(q->index, -1, int(queue_.size()) - 1);
        setIndex(index);
        setCurrent(index >= 0 ? std::optional<QueueItem>(queue_[index]) : std::nullopt);
        setDurationMs(current_ ? current_->track.durationMs : 0);
        // Nothing is opened by a restore. The position waits here until play() passes it to
        // load(), and positionMs() shows it meanwhile.
        pendingPositionMs_ = std::max<qint64>(0, q->positionMs);
        if (radio_.station())
            emit stationChanged();
        // Only the listeners are told; the radio top-up that changed() would add is left out at
        // this point.
        notifyListeners();
    }
    // Each command may give more; they run in order all the same.
    const auto commands = std::exchange(afterRestore_, {});
    for (const auto &command : commands)
        command();
    emit restored();
}

// Returns true when the command was parked, and the caller must then return at once. Callers pass
// a lambda that calls the same method with copied arguments; on replay restoring_ is off, so this
// returns false and the method goes on to its body.
bool PlaybackManager::later(std::function<void()> command) {
    if (!restoring_)
        return false;
    afterRestore_.push_back(std::move(command));
    return true;
}

void PlaybackManager::observeSession() {
    // For the player's lifetime; the connections end with it.
    connect(session_, &AudioSession::interrupted, this, &PlaybackManager::onInterruption);
    connect(session_, &AudioSession::routeChanged, this, &PlaybackManager::onRouteChange);
    connect(session_, &AudioSession::mediaServicesLost, this, [this] {
        Log::e(QStringLiteral("session"), QStringLiteral("media services lost"));
        // The stream died with the server: the output must not touch it until the reset replaces the engine.
        engine_->output().serverLost();
    });
    connect(session_, &AudioSession::mediaServicesReset, this, &PlaybackManager::onMediaServicesReset);
}

// ---- transport ---------------------------------------------------------------------------------------------

QList<QueueItem> PlaybackManager::makeItems(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) {
    QList<QueueItem> items;
    items.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        QueueItem item;
        // Each entry gets its own uid, even when the same track is added twice. Unshuffling,
        // removal and late waveforms rely on it to tell the copies apart.
        item.uid = nextUid_++;
        item.track = tracks[i];
        // The list of mixes may be shorter than the tracks. Items beyond its end carry no mix, and
        // startMix() then looks at its other sources.
        if (mixes && i < mixes->size())
            item.mix = mixes->at(i);
        items.push_back(std::move(item));
    }
    return items;
}

void PlaybackManager::playTracks(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes, int start,
                                 bool shuffle) {
    if (later([=, this] { playTracks(tracks, mixes, start, shuffle); }))
        return;
    if (tracks.isEmpty())
        return;
    // The station belongs to the queue being replaced, so it ends before load() reaches the radio
    // top-up through changed().
    setStation(std::nullopt);
    QList<QueueItem> items = makeItems(tracks, mixes);
    const int count = int(items.size());
    int first = 0;
    if (!shuffle) {
        unshuffled_.reset();
        setShuffle(false);
        setQueue(items);
        // An out-of-range start is pulled in: with 10 tracks, 25 becomes 9 and -1 becomes 0.
        first = std::clamp(start, 0, count - 1);
    } else {
        unshuffled_ = items;
        // Under shuffle a start of 0 counts as no choice. With 10 tracks, start 3 puts that track
        // first and shuffles the other nine behind it, while start 0 draws the first track at
        // random from all ten.
        const int pick = start > 0 && start < count ? start : int(random_.bounded(count));
        QueueItem head = items.takeAt(pick);
        std::shuffle(items.begin(), items.end(), random_);
        items.prepend(std::move(head));
        setQueue(items);
        setShuffle(true);
    }
    load(first, 0, true);
}

void PlaybackManager::play() {
    if (later([this] { play(); }))
        return;
    // A failed activation has already reported its message, and the play state is left as it was.
    if (queue_.isEmpty() || !activateSession())
        return;
    setPlayWhenReady(true);
    // With nothing loaded and no open under way, the item is opened at the pending position; this
    // is the path after a restore or a stop of loading. An index of -1 starts at the first item.
    // An open already under way is not started a second time.
    if (!loaded() && !loadTask_) {
        load(std::max(index_, 0), pendingPositionMs_, true);
        return;
    }
    engine_->setPlaying(true);
    reportTimeline(QStringLiteral("playing"));
    changed();
}

void PlaybackManager::pause() {
    if (later([this] { pause(); }))
        return;
    setPlayWhenReady(false);
    engine_->setPlaying(false);
    // Read after the engine has been told to pause, so the kept position does not lag behind what
    // was heard. It serves once the engine no longer answers for this play.
    pendingPositionMs_ = positionMs();
    reportTimeline(QStringLiteral("paused"));
    changed();
    save();
}

// With repeat off, the last item stays current, paused and rewound. The other two modes wrap to
// the first item, repeat One included, and keep the present play state.
void PlaybackManager::endOfQueue() {
    if (repeatMode_ == RepeatMode::Off) {
        pause();
        // This has to follow pause(), which stores the current position in the same field.
        pendingPositionMs_ = 0;
        if (loaded())
            engine_->seekTo(0);
        changed();
        return;
    }
    load(0, 0, playWhenReady_);
}

void PlaybackManager::next() {
    if (later([this] { next(); }))
        return;
    if (queue_.isEmpty())
        return;
    if (index_ + 1 < queue_.size())
        load(index_ + 1, 0, playWhenReady_);
    else
        endOfQueue();
}

void PlaybackManager::previous() {
    if (later([this] { previous(); }))
        return;
    // Past restartAfterMs, or on the first item, the current song is rewound instead. The play
    // state is kept in either case.
    if (positionMs() <= restartAfterMs && index_ > 0) {
        load(index_ - 1, 0, playWhenReady_);
        return;
    }
    pendingPositionMs_ = 0;
    if (loaded())
        engine_->seekTo(0);
    changed();
}

void PlaybackManager::nextAlbum() {
    if (later([this] { nextAlbum(); }))
        return;
    // A song without an album key has no album to leave, so this falls back on a plain skip.
    if (!current_ || !current_->track.albumKey || index_ < 0) {
        next();
        return;
    }
    const QString album = *current_->track.albumKey;
    // Walks forward in queue order, so in a shuffled queue it stops at the nearest song of another
    // album. With albums A, A, B and index 0 it loads position 2. A song without an album key also
    // counts as a different album.
    for (int i = index_ + 1; i < queue_.size(); ++i) {
        const auto &key = queue_[i].track.albumKey;
        if (!key || *key != album) {
            load(i, 0, playWhenReady_);
            return;
        }
    }
    if (!queue_.isEmpty())
        endOfQueue();
}

void PlaybackManager::playAt(int index) {
    if (later([=, this] { playAt(index); }))
        return;
    if (index < 0 || index >= queue_.size())
        return;
    // Choosing an item starts it even when the player was paused, unlike next() and previous(),
    // which keep the play state.
    load(index, 0, true);
}

void PlaybackManager::setRepeat(RepeatMode mode) {
    if (later([=, this] { setRepeat(mode); }))
        return;
    assign(this, repeatMode_, mode, &PlaybackManager::repeatModeChanged);
    // What follows the current song depends on the repeat mode, so an item prepared under the old
    // mode has to be worked out anew. The queue edits below call prepareNext() for the same
    // reason.
    if (loaded())
        prepareNext();
    changed();
}

void PlaybackManager::cycleRepeat() {
    if (later([this] { cycleRepeat(); }))
        return;
    const RepeatMode next = repeatMode_ == RepeatMode::Off   ? RepeatMode::All
                            : repeatMode_ == RepeatMode::All ? RepeatMode::One
                                                             : RepeatMode::Off;
    assign(this, repeatMode_, next, &PlaybackManager::repeatModeChanged);
    if (loaded())
        prepareNext();
    changed();
    save();
}

void PlaybackManager::toggleShuffle() {
    if (later([this] { toggleShuffle(); }))
        return;
    if (!shuffle_) {
        unshuffled_ = queue_;
        QList<QueueItem> q = queue_;
        // Played items and the current one stay in place and only the rest is shuffled. With index
        // 2 of 6 items, positions 0 to 2 are kept and 3 to 5 are mixed; with index -1 nothing is
        // kept and the whole queue is shuffled.
        const qsizetype keep = std::clamp<qsizetype>(index_ + 1, 0, q.size());
        std::shuffle(q.begin() + keep, q.end(), random_);
        setQueue(q);
        setShuffle(true);
    } else {
        // The current item may sit elsewhere in the saved order, so it is found again by uid. If
        // it was at 4 in the shuffled queue and is at 1 in the saved one, the index becomes 1 and
        // the song plays on without a reload.
        const std::optional<qint64> uid =
            index_ >= 0 && index_ < queue_.size() ? std::optional<qint64>(queue_[index_].uid) : std::nullopt;
        QList<QueueItem> q = unshuffled_ ? *unshuffled_ : queue_;
        int index = -1;
        // Without a current item there stays none; a current item the saved order lost lands on the first.
        if (uid) {
            const auto it = std::find_if(q.begin(), q.end(), [&](const QueueItem &i) { return i.uid == *uid; });
            index = it == q.end() ? (q.isEmpty() ? -1 : 0) : int(it - q.begin());
        }
        unshuffled_.reset();
        setQueue(q);
        setIndex(index);
        setShuffle(false);
    }
    if (loaded())
        prepareNext();
    changed();
    save();
}

// ---- queue edits -------------------------------------------------------------------------------------------

void PlaybackManager::playNext(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) {
    if (later([=, this] { playNext(tracks, mixes); }))
        return;
    insert(index_ + 1, tracks, mixes);
}

void PlaybackManager::addToQueue(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) {
    if (later([=, this] { addToQueue(tracks, mixes); }))
        return;
    insert(int(queue_.size()), tracks, mixes);
}

void PlaybackManager::insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) {
    if (later([=, this] { insert(at, tracks, mixes); }))
        return;
    if (tracks.isEmpty())
        return;
    const QList<QueueItem> items = makeItems(tracks, mixes);
    const int pos = std::clamp(at, 0, int(queue_.size()));
    QList<QueueItem> q = queue_;
    for (qsizetype i = 0; i < items.size(); ++i)
        q.insert(pos + i, items[i]);
    // The saved order takes new items at its end, wherever they went in the shuffled queue.
    // Without this they would vanish when shuffle is switched off.
    if (unshuffled_)
        unshuffled_->append(items);
    setQueue(q);
    // Items put before the current one push it along.
    if (index_ >= 0 && pos <= index_)
        setIndex(index_ + int(items.size()));
    // With no current item, adding songs starts playback at the front of the queue.
    if (index_ < 0) {
        load(0, 0, true);
        return;
    }
    // A current song marked as finished has nothing left to play, so the item after it is loaded
    // at once. load() clears the mark.
    if (finished_) {
        load(index_ + 1, 0, true);
        return;
    }
    if (loaded())
        prepareNext();
    changed();
    save();
}

void PlaybackManager::clearUpNext() {
    if (later([this] { clearUpNext(); }))
        return;
    setStation(std::nullopt);
    if (index_ < 0)
        return;
    // Played items and the current one are kept, and the current song is not interrupted. The
    // saved order still lists the removed items, so it is dropped and the order left here becomes
    // the only one.
    setQueue(queue_.mid(0, index_ + 1));
    unshuffled_.reset();
    setShuffle(false);
    if (loaded())
        prepareNext();
    changed();
    save();
}

void PlaybackManager::move(int from, int to) {
    if (later([=, this] { move(from, to); }))
        return;
    const int count = int(queue_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    QList<QueueItem> q = queue_;
    q.move(from, to);
    // Keeps the index on the same song. With index 3, moving 1 to 5 takes an item from before it,
    // giving 2; moving 5 to 1 puts one before it, giving 4; moving 3 to 0 takes the index along to
    // 0. The saved order of a shuffled queue is not touched.
    int index = index_;
    if (from == index_)
        index = to;
    else if (from < index_ && index_ <= to)
        index = index_ - 1;
    else if (to <= index_ && index_ < from)
        index = index_ + 1;
    setQueue(q);
    setIndex(index);
    if (loaded())
        prepareNext();
    changed();
    save();
}

void PlaybackManager::removeAt(int i) {
    if (later([=, this] { removeAt(i); }))
        return;
    if (i < 0 || i >= queue_.size())
        return;
    // Taken before the removal, because the item may stand at another position in the saved order
    // and can only be found there by its uid.
    const qint64 uid = queue_[i].uid;
    QList<QueueItem> q = queue_;
    q.removeAt(i);
    if (unshuffled_)
        unshuffled_->removeIf([uid](const QueueItem &item) { return item.uid == uid; });
    setQueue(q);
    if (q.isEmpty()) {
        stop();
        return;
    }
    // The item that slid into the gap is loaded. If the last one was removed, the new last is
    // used: removing 4 from 5 items gives min(4, 3) = 3.
    if (i == index_) {
        load(std::min(i, int(q.size()) - 1), 0, playWhenReady_);
        return;
    }
    if (i < index_)
        setIndex(index_ - 1);
    if (loaded())
        prepareNext();
    changed();
    save();
}

void PlaybackManager::stop() {
    if (later([this] { stop(); }))
        return;
    // Read before the engine stops and the token is cleared, since positionMs() needs both to give
    // the position that was really heard.
    const qint64 heard = positionMs();
    cancelOpens();
    engine_->stop();
    reports_.leave(heard); // a song still opening was never heard of
    // No engine play belongs to the player any more, so a snapshot left from the old song is not
    // taken for the current one.
    currentToken_ = -1;
    queued_.clear();
    setStation(std::nullopt);
    unshuffled_.reset();
    setShuffle(false); // nothing is left to be shuffled
    setQueue({});
    setIndex(-1);
    setCurrent(std::nullopt);
    pendingPositionMs_ = 0;
    setDurationMs(0);
    setBuffering(false);
    setPlayWhenReady(false);
    setSource(SourceKind::None);
    setStemNames({});
    setWaveform(std::nullopt);
    deactivateSession();
    changed();
    save();
}

// Does not wait for a restore, unlike the transport commands. It sets the paused state by hand
// because pause() could be parked and would send a paused report of its own; the final report is
// left to reports_.end(), which also receives the done callback and the time limit.
void PlaybackManager::quit(std::function<void()> done) {
    const qint64 heard = positionMs();
    cancelOpens(); // a song still opening would start a play now
    setPlayWhenReady(false);
    engine_->setPlaying(false);
    pendingPositionMs_ = heard;
    reports_.end(heard, quitWaitMs, std::move(done));
}

// The engine's position counts only when its snapshot carries the current token; otherwise, as
// during an open, the pending position answers. The result is held within the song: with a
// duration of 200000, 200350 gives 200000. A duration of 0 means unknown and sets no upper limit.
qint64 PlaybackManager::positionMs() const {
    qint64 ms = pendingPositionMs_;
    if (loaded()) {
        const StemEngine::Snapshot snap = engine_->snapshot();
        if (snap.token == currentToken_)
            ms = snap.positionMs(uptimeNanos());
    }
    ms = std::max<qint64>(ms, 0);
    if (durationMs_ > 0)
        ms = std::min(ms, durationMs_);
    return ms;
}

void PlaybackManager::seek(qint64 ms) {
    if (later([=, this] { seek(ms); }))
        return;
    // Stored even when the engine is loaded, as it is the fallback of positionMs(). With nothing
    // loaded it is the place where play() will start. A negative value becomes 0.
    pendingPositionMs_ = std::max<qint64>(0, ms);
    if (loaded())
        engine_->seekTo(pendingPositionMs_);
    changed();
}

// ---- messages and listeners --------------------------------------------------------------------------------

void PlaybackManager::report(const QString &text) {
    Log::e(QStringLiteral("report"), text);
    // A fresh id makes two reports with the same text count as two messages.
    message_ = AppMessage{QUuid::createUuid(), text};
    emit messageChanged();
    const auto listeners = messageListeners_; // a listener may remove itself
    for (const auto &fn : listeners)
        fn(text);
}

QUuid PlaybackManager::addListener(std::function<void()> fn) {
    const QUuid id = QUuid::createUuid();
    listeners_.insert(id, std::move(fn));
    return id;
}

void PlaybackManager::removeListener(const QUuid &id) { listeners_.remove(id); }

QUuid PlaybackManager::addMessageListener(std::function<void(const QString &)> fn) {
    const QUuid id = QUuid::createUuid();
    messageListeners_.insert(id, std::move(fn));
    return id;
}

void PlaybackManager::removeMessageListener(const QUuid &id) { messageListeners_.remove(id); }

// The listeners run first. The top-up may add songs through insert(), which comes back here, so
// listeners must be ready to be called again for one command.
void PlaybackManager::changed() {
    notifyListeners();
    radio_.topUp();
}

void PlaybackManager::notifyListeners() {
    const auto listeners = listeners_; // a listener may remove itself or others
    for (const auto &fn : listeners)
        fn();
}

qint64 PlaybackManager::nextToken() {
    // Incrementing and reading happen under one lock, so threads asking at the same time get
    // different tokens.
    std::lock_guard<std::mutex> g(tokenLock_);
    return ++tokens_;
}

// ---- offline checks ------------------------------------------------------------------------------------------

bool PlaybackManager::stemsCached(const StemEntry &entry) const {
    // All stems must be complete in one and the same quality. With three of four stems cached in
    // one quality and the fourth only in another, no quality is complete and the answer is false.
    for (const StemQuality q : SettingEnums::allCases<StemQuality>()) {
        const bool complete = std::all_of(entry.stems.begin(), entry.stems.end(), [&](const StemFile &file) {
            return cache_->isComplete(CacheKeys::stem(entry, file, q));
        });
        if (complete)
            return true;
    }
    return false;
}

QString PlaybackManager::plexKey(const Track &track) { return CacheKeys::plex(track); }

bool PlaybackManager::playableOffline(const Track &track) const {
    // A song with a stem entry is judged by its stems alone; the cached Plex file is looked at
    // only when there is no entry.
    if (const auto entry = stems_->find(track))
        return stemsCached(*entry);
    return track.partKey && cache_->isComplete(plexKey(track));
}

bool PlaybackManager::hasStems(const Track &track) const { return stems_->find(track).has_value(); }

// ---- loading -------------------------------------------------------------------------------------------------

void PlaybackManager::cancelOpens() {
    // The token is cancelled before it is dropped, because the work holds its own copy and would
    // carry on if the member were merely emptied. The empty loadTask_ in turn lets play() start a
    // new load.
    if (loadTask_)
        loadTask_->cancel();
    loadTask_.reset();
    if (nextTask_)
        nextTask_->cancel();
    nextTask_.reset();
}

// Makes the item at index current and schedules its open. All visible state is switched here, at
// once, so the new song shows before any data for it exists; the open itself runs later in
// runLoad().
void PlaybackManager::load(int index, qint64 positionMs, bool play) {
    if (index < 0 || index >= queue_.size())
        return;
    // Copied, since the queue may be edited before the scheduled open runs.
    const QueueItem item = queue_[index];
    // Where the outgoing play stopped, before anything of the new one.
    reports_.leave(this->positionMs());
    cancelOpens();
    queued_.clear();
    finished_ = false;
    engine_->queueNext(nullptr, 0); // nothing prepared earlier may follow

    setIndex(index);
    setCurrent(item);
    pendingPositionMs_ = positionMs;
    setDurationMs(item.track.durationMs);
    setWaveform(std::nullopt);
    // From here until the new play has its token, positionMs() answers with the pending position
    // instead of the old song's.
    currentToken_ = -1;

    // On failure the chosen item stays current with its position pending, and no open is
    // scheduled.
    if (play && !activateSession())
        return;
    setPlayWhenReady(play);
    setBuffering(true);
    setMix(startMix(item));
    changed();
    save();

    // The member and the lambda share this token. If next() is called twice before the event loop
    // runs, the second load cancels the first token, the first lambda finds that and does nothing,
    // and only the second song is opened.
    CancelToken cancel;
    loadTask_ = cancel;
    // Started from the event loop: load returns before any outcome, even one that is ready at once.
    QMetaObject::invokeMethod(
        this,
        [this, item, positionMs, index, play, cancel] {
            if (!cancel.isCancelled())
                runLoad(item, positionMs, index, play, cancel);
        },
        Qt::QueuedConnection);
}

// Picks the mix a song starts with, the first match winning: karaoke, a locked preset, the mix the
// queue item carries, the mix stored for the song, then the carried-over mix if the setting keeps
// it, or else a default Mix.
Mix PlaybackManager::startMix(const QueueItem &item) {
    // Karaoke outlasts a song change only while the stem mix is kept; otherwise it ends here,
    // together with the mix remembered from before it.
    if (karaoke_ && !settings_->keepStemMix()) {
        setKaraokeFlag(false);
        preKaraokeMix_.reset();
    }
    if (karaoke_)
        return karaokeMix();
    if (const auto locked = MixPresets::locked(*settings_)) {
        // Built over a fixed list, so a locked preset applies whatever stems the song turns out to have.
        static const QStringList fixed{QStringLiteral("vocals"), QStringLiteral("drums"), QStringLiteral("bass"),
                                       QStringLiteral("guitar"), QStringLiteral("piano"), QStringLiteral("other")};
        if (auto mix = locked->build(fixed))
            return *mix;
    }
    if (item.mix)
        return *item.mix;
    if (auto mix = songMixes_->find(item.track.ratingKey))
        return *mix;
    return settings_->keepStemMix() ? carryMix_ : Mix();
}

// ---- speed and master ---------------------------------------------------------------------------------------

void PlaybackManager::setSpeed(double speed) {
    // NaN compares false with both bounds, so clamp would let it through to the engine and the
    // settings.
    if (std::isnan(speed))
        return;
    // A request of 3.0 becomes 2.0 and 0.1 becomes 0.5. Speed is not part of the saved queue, so
    // this need not wait for a restore.
    const double v = std::clamp(speed, 0.5, 2.0);
    assign(this, speed_, v, &PlaybackManager::speedChanged);
    engine_->setSpeed(v);
    settings_->setPlaybackSpeed(v);
    changed();
}

void PlaybackManager::setMaster(float master) {
    if (std::isnan(master))
        return;
    const float v = std::clamp(master, 0.f, 1.f);
    assign(this, master_, v, &PlaybackManager::masterChanged);
    // master_ and the setting keep the control's value from 0 to 1; only the engine gets the gain
    // that MixRules derives from it.
    engine_->setMasterGain(MixRules::masterGain(v));
    settings_->setMasterVolume(v);
}

// ---- hooks of the neighbouring parts ---------------------------------------------------------------------------

void PlaybackManager::save() {
    if (queueStore_) // gone first as the player goes
        queueStore_->save();
}

std::optional<SavedQueue> PlaybackManager::snapshot() const {
    if (restoring_)
        return std::nullopt; // the file holds the queue still being read
    return SavedQueue{queue_, unshuffled_, index_, positionMs(), repeatMode_, mix_, radio_.station()};
}

void PlaybackManager::waitForQueueWrites() { queueStore_->waitForWrites(); }

int PlaybackManager::queueWrites() const { return queueStore_->writes(); }

void PlaybackManager::reportTimeline(const QString &state) { reports_.timeline(state); }

void PlaybackManager::loadWaveform(const Track &track, const std::optional<StemEntry> &entry) {
    // The uid of the current item is fixed at the time of the request, so the answer can be
    // matched against whatever is current when it arrives.
    fetchWaveform(track, entry, current_ ? std::optional<qint64>(current_->uid) : std::nullopt);
}

QCoro::Task<> PlaybackManager::fetchWaveform(Track track, std::optional<StemEntry> entry, std::optional<qint64> uid) {
    QPointer<PlaybackManager> self(this);
    auto fetching = waveforms_.fetch(std::move(track), std::move(entry));
    std::optional<Waveform> result = co_await std::move(fetching);
    // The player may have been destroyed during the wait, so this check must come before any
    // member is touched.
    if (!self)
        co_return;
    // A late answer for an item that is no longer current (a skip, or another copy of the same song) is dropped.
    const std::optional<qint64> now = current_ ? std::optional<qint64>(current_->uid) : std::nullopt;
    if (now == uid)
        setWaveform(std::move(result));
}

// ---- song mixes --------------------------------------------------------------------------------------------

std::optional<Mix> PlaybackManager::songMix() const {
    if (!current_)
        return std::nullopt;
    return songMixes_->find(current_->track.ratingKey);
}

QVariant PlaybackManager::songMixFor(const QString &ratingKey) const {
    const auto mix = songMixes_->find(ratingKey);
    return mix ? QVariant::fromValue(*mix) : QVariant();
}

void PlaybackManager::setSongMix(const std::optional<Mix> &mix) {
    if (later([=, this] { setSongMix(mix); }))
        return;
    if (!current_)
        return;
    // Stored under the song's rating key rather than the item's uid, so every copy of the song in
    // the queue shares the mix.
    if (songMixes_->set(current_->track.ratingKey, mix))
        emit songMixesChanged();
}

void PlaybackManager::importSongMixes(const QHash<QString, Mix> &mixes) {
    if (later([=, this] { importSongMixes(mixes); }))
        return;
    if (!songMixes_->merge(mixes))
        return;
    emit songMixesChanged();
    // The current song takes its stored mix at once. Other songs pick theirs up in startMix() when
    // they are loaded.
    if (const auto mix = songMix())
        applyMix(*mix);
}

void PlaybackManager::waitForSongMixWrites() { songMixes_->waitForWrites(); }

int PlaybackManager::songMixWrites() const { return songMixes_->writes(); }

// ---- library radio -----------------------------------------------------------------------------------------

QCoro::Task<> PlaybackManager::startSongRadio() {
    QPointer<PlaybackManager> self(this);
    auto fetching = radio_.firstSongs();
    const QList<Track> songs = co_await std::move(fetching);
    if (!self)
        co_return;
    // Thrown before the queue is touched, so an empty answer leaves the present playback as it is.
    // Through playSongRadio() it ends up as a message.
    if (songs.isEmpty())
        throw RadioEmpty();
    startStation(songs, Station{Station::Kind::songs, {}});
}

QCoro::Task<> PlaybackManager::startAlbumRadio() {
    QPointer<PlaybackManager> self(this);
    auto dealing = radio_.firstAlbum();
    auto [tracks, deck] = co_await std::move(dealing);
    if (!self)
        co_return;
    if (tracks.isEmpty())
        throw RadioEmpty();
    startStation(tracks, Station{Station::Kind::albums, deck});
    // The top-up inside load() ran before startStation() had set the station, so it is asked for
    // again now that the deck is in place.
    radio_.topUp();
}

void PlaybackManager::playSongRadio() { reportFailure(startSongRadio(), this); }

void PlaybackManager::playAlbumRadio() { reportFailure(startAlbumRadio(), this); }

void PlaybackManager::startStation(QList<Track> tracks, Station station) {
    if (later([=, this] { startStation(tracks, station); }))
        return;
    // The old station is cleared before the queue is replaced and the new one is set only after
    // load(), so the top-up that load() triggers sees no station in between.
    setStation(std::nullopt);
    unshuffled_.reset();
    setShuffle(false);
    setQueue(makeItems(tracks, std::nullopt));
    load(0, 0, true);
    setStation(std::move(station));
}

void PlaybackManager::setStation(std::optional<Station> station) {
    if (radio_.set(std::move(station))) {
        emit stationChanged();
        save();
    }
}

// Adds the figures of replaced engines to those of the current one. With 3 dropouts and a longest
// gap of 40 ms before, and 2 with 65 ms now, it gives 5 and 65 ms. The realtime flag and buffer
// length describe the current engine only.
OutputHealth PlaybackManager::outputHealth() const {
    OutputHealth h = formerEngines_;
    const StemEngine::Dropouts now = engine_->dropouts();
    h.dropouts += now.count;
    h.longestGapMs = std::max(h.longestGapMs, now.longestMs);
    h.realtime = engine_->realtime();
    h.bufferMs = engine_->outputBufferMs();
    return h;
}

// Must succeed before playback starts. A missing output is checked first, which gives it a message
// of its own; other failures use the text from setActive(). Either way the failure is reported
// here, so callers just return.
bool PlaybackManager::activateSession() {
    session_->configureForPlayback();
    QString error;
    if (!session_->outputAvailable())
        error = QStringLiteral("no sound output is available");
    else if (session_->setActive(true, &error))
        return true;
    report(QStringLiteral("Couldn't start audio: ") + error);
    return false;
}

void PlaybackManager::deactivateSession() {
    session_->setActive(false);
    engine_->closeOutput(); // the device is free for others until the next play
}

void PlaybackManager::onInterruption(const Interruption &i) {
    if (!i.type)
        return;
    Log::i(QStringLiteral("session"),
           QStringLiteral("interruption ") +
               (*i.type == Interruption::began ? QStringLiteral("began") : QStringLiteral("ended")));
    if (*i.type == Interruption::began) {
        // This reason neither pauses nor changes what is remembered for the resume.
        if (i.reason && *i.reason == Interruption::appSuspended)
            return;
        // Remembered before pause(), which clears playWhenReady_.
        resumeAfterInterruption_ = playWhenReady_;
        if (playWhenReady_)
            pause();
    } else if (*i.type == Interruption::ended) {
        // Resuming takes both the system's hint and a player that was playing when the
        // interruption began. One the user had paused beforehand stays paused.
        const bool resume = i.options && (*i.options & Interruption::shouldResume) && resumeAfterInterruption_;
        // Cleared before play(), so a second end without a new beginning does not start playback
        // again.
        resumeAfterInterruption_ = false;
        if (resume)
            play();
    }
}

void PlaybackManager::onRouteChange(int reason) {
    Log::i(QStringLiteral("route"),
           QStringLiteral("change reason=%1 now %2").arg(reason).arg(AirRoute::describeRoute(*session_)));
    // The sink follows the default output: Qt does not notice the change by itself.
    engine_->output().routeChanged();
    // Only the loss of the device in use, such as unplugged headphones, pauses; with other reasons
    // playback goes on over the new route.
    if (reason == AudioSession::oldDeviceUnavailable && playWhenReady_)
        pause();
    eq_->refreshRoute();
}

void PlaybackManager::onMediaServicesReset() {
    Log::e(QStringLiteral("session"), QStringLiteral("media services reset"));
    const bool wasPlaying = playWhenReady_;
    // Read while the token still matches the old engine's snapshot; it is cleared just below.
    const qint64 position = positionMs();
    cancelOpens(); // what was opening or prepared was for the old engine
    queued_.clear();
    currentToken_ = -1;
    // The old engine's stream died with the server: it stops, and hands back its sessions as it goes.
    engine_->shutdown();
    // Taken after the shutdown and before the engine is replaced, since its counts go with it.
    // outputHealth() adds them back.
    const StemEngine::Dropouts gone = engine_->dropouts();
    formerEngines_.dropouts += gone.count;
    formerEngines_.longestGapMs = std::max(formerEngines_.longestGapMs, gone.longestMs);
    engine_ = engines_(events_);
    connect(engine_.get(), &StemEngine::dropoutsChanged, this, &PlaybackManager::outputHealthChanged);
    // The replacement knows nothing of the old engine's settings, so equalizer, gain and speed are
    // handed over again before anything is loaded.
    engine_->setEqParams(eq_->currentParams());
    engine_->setMasterGain(MixRules::masterGain(master_));
    engine_->setSpeed(speed_);
    // Set before load(), which asks positionMs() where the outgoing play stopped and, with the
    // token cleared, gets this value.
    pendingPositionMs_ = position;
    if (index_ >= 0)
        load(index_, position, wasPlaying);
    else
        changed();
}
