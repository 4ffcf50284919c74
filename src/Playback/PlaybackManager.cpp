#include "Playback/PlaybackManager.h"

#include "Core/StoreFile.h"
#include "Playback/SavedQueue.h"

#include "Cache/MediaCache.h"
#include "Core/AsideCopy.h"
#include "Core/CancelledError.h"
#include "Core/DebouncedFile.h"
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
#include "Plex/PlexClient.h"
#include "Stems/StemServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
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
    void onTransition(qint64 token) override {
        if (pm_)
            pm_->onTransition(token);
    }
    void onEnded(qint64 token) override {
        if (pm_)
            pm_->onEnded(token);
    }
    void onError(qint64 token, const QString &message) override {
        if (pm_)
            pm_->onError(token, message);
    }

private:
    QPointer<PlaybackManager> pm_;
};

namespace {
// The engine's master gain: the level clamped to 0...1, cubed.
// The gain of a stem level: 0.8 is unity, in decibels 40 x log10(level / 0.8).
float levelGain(float level) {
    if (!(level > 0.f)) // NaN too
        return 0.f;
    const float l = std::min(level, 1.f) / StemSetting::defaultLevel;
    return l * l;
}

float masterGainOf(float master) {
    const float m = std::clamp(master, 0.f, 1.f);
    return m * m * m;
}
} // namespace

PlaybackManager::PlaybackManager(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache,
                                 DecoderPool *decoders, EqController *eq, const QString &dir, EngineFactory engines,
                                 AudioSession *session, Delays *delays, QObject *parent)
    : QObject(parent), settings_(settings), plex_(plex), stems_(stems), cache_(cache), decoders_(decoders), eq_(eq),
      session_(session ? session : &AudioSession::shared()), engines_(std::move(engines)),
      delays_(delays ? delays : &Delays::real()), events_(std::make_shared<Events>(this)) {
    openPool_.setObjectName(QStringLiteral("open"));
    openPool_.setMaxThreadCount(6); // a load, the next item and one precache, with room for the cache checks
    if (!engines_)
        engines_ = [](std::weak_ptr<StemEngineListener> listener) {
            return std::make_unique<StemEngine>(std::move(listener));
        };

    queueFile_ = QDir(dir).filePath(QStringLiteral("queue.json"));
    songMixFile_ = QDir(dir).filePath(QStringLiteral("song-mixes.json"));
    // Serial writers without a wait of their own: each takes the newest snapshot handed over.
    songMixWriter_ =
        std::make_unique<DebouncedFile>(songMixFile_, QStringLiteral("song-mixes"), std::chrono::milliseconds(0));
    queueWriter_ =
        std::make_unique<DebouncedFile>(queueFile_, QStringLiteral("queue-save"), std::chrono::milliseconds(0));
    trace << QStringLiteral("files");

    readSongMixes();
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
    engine_->setEqParams(eq_->currentParams());
    trace << QStringLiteral("eqParams");
    engine_->setMasterGain(masterGainOf(master_));
    trace << QStringLiteral("masterGain");

    speed_ = settings_->playbackSpeed();
    engine_->setSpeed(speed_);
    trace << QStringLiteral("speed");

    restore();
    trace << QStringLiteral("restore");
    observeSession();
    trace << QStringLiteral("observeSession");

    reportLoop();
    trace << QStringLiteral("reportLoop");
}

PlaybackManager::~PlaybackManager() {
    // Snapshots already handed over are written; a save still waiting for its 0.5 s is not.
    songMixWriter_.reset();
    queueWriter_.reset();
    if (loadTask_)
        loadTask_->cancel();
    if (nextTask_)
        nextTask_->cancel();
    // Every coroutine waiting on the pool or a timer unwinds now; reports under way are aborted.
    tasks_.cancel();
    // A cancelled open stops waiting for its decoders and releases them; nothing may outlive the player.
    openPool_.waitForDone();
    if (eq_)
        eq_->onParams = nullptr;
}

// ---- observable state -----------------------------------------------------------------------------------

template <typename T>
bool PlaybackManager::assign(T &field, const T &value, void (PlaybackManager::*signal)()) {
    if (field == value)
        return false;
    field = value;
    emit(this->*signal)();
    return true;
}

void PlaybackManager::setQueue(QList<QueueItem> queue) { assign(queue_, queue, &PlaybackManager::queueChanged); }
void PlaybackManager::setIndex(int index) { assign(index_, index, &PlaybackManager::indexChanged); }
void PlaybackManager::setCurrent(std::optional<QueueItem> item) {
    assign(current_, item, &PlaybackManager::currentChanged);
}
void PlaybackManager::setPlayWhenReady(bool on) { assign(playWhenReady_, on, &PlaybackManager::playWhenReadyChanged); }
void PlaybackManager::setBuffering(bool on) { assign(buffering_, on, &PlaybackManager::bufferingChanged); }
void PlaybackManager::setShuffle(bool on) { assign(shuffle_, on, &PlaybackManager::shuffleChanged); }
void PlaybackManager::setSource(SourceKind source) { assign(source_, source, &PlaybackManager::sourceChanged); }
void PlaybackManager::setStemNames(QStringList names) { assign(stemNames_, names, &PlaybackManager::stemNamesChanged); }
void PlaybackManager::setMix(Mix mix) { assign(mix_, mix, &PlaybackManager::mixChanged); }
void PlaybackManager::setWaveform(std::optional<Waveform> waveform) {
    assign(waveform_, waveform, &PlaybackManager::waveformChanged);
}
void PlaybackManager::setDurationMs(qint64 ms) { assign(durationMs_, ms, &PlaybackManager::durationMsChanged); }

QVariant PlaybackManager::currentValue() const { return current_ ? QVariant::fromValue(*current_) : QVariant(); }
QVariant PlaybackManager::waveformValue() const { return waveform_ ? QVariant::fromValue(*waveform_) : QVariant(); }
QVariant PlaybackManager::messageValue() const { return message_ ? QVariant::fromValue(*message_) : QVariant(); }

// ---- construction -----------------------------------------------------------------------------------------

void PlaybackManager::readSongMixes() {
    const std::optional<QByteArray> read = StoreFile::read(songMixFile_, maxSongMixBytes, QStringLiteral("play"));
    if (!read)
        return;
    const QByteArray &bytes = *read;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    bool ok = error.error == QJsonParseError::NoError && doc.isObject();
    QHash<QString, Mix> mixes;
    if (ok) {
        const QJsonObject o = doc.object();
        for (auto it = o.begin(); ok && it != o.end(); ++it) {
            auto mix = mixjson::fromJson(it.value());
            ok = mix.has_value();
            if (ok)
                mixes.insert(it.key(), *mix);
        }
    }
    if (ok) {
        songMixes_ = std::move(mixes);
        return;
    }
    // Unreadable: it counts as no song mixes, but the next save would destroy what the listener kept.
    AsideCopy::keep(songMixFile_, bytes, QStringLiteral("play"));
}

// What the pool made of "queue.json": the queue to take (none when the file did not read) and the next
// item number.
struct PlaybackManager::Restored {
    std::optional<SavedQueue> saved;
    qint64 nextUid = 1;
};

void PlaybackManager::restore() {
    // A missing file is known at once. One that is there may be large (a queue of 150 000 songs): it is
    // read, decoded and numbered on the pool, and only the result is taken here.
    if (!QFileInfo::exists(queueFile_))
        return;
    restoring_ = true;
    readSaved();
}

QCoro::Task<> PlaybackManager::readSaved() {
    QFuture<Restored> reading = QtConcurrent::run([file = queueFile_] {
        Restored r;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return r;
        const QByteArray bytes = f.readAll();
        f.close();
        bool lost = false;
        r.saved = SavedQueue::decode(bytes, &lost);
        // What does not read starts empty, but the next save would replace the listener's queue for good.
        if ((!r.saved || lost) && !bytes.isEmpty())
            AsideCopy::keep(file, bytes, QStringLiteral("play"));
        if (r.saved)
            r.nextUid = renumbered(*r.saved);
        return r;
    });
    Restored r;
    try {
        r = co_await tasks_.wait(reading);
    } catch (const CancelledError &) {
        co_return; // the player goes
    }
    adopt(std::move(r));
}

void PlaybackManager::adopt(Restored r) {
    restoring_ = false;
    if (std::optional<SavedQueue> &q = r.saved) {
        nextUid_ = r.nextUid;
        setQueue(std::move(q->items));
        unshuffled_ = q->unshuffled;
        setShuffle(q->unshuffled.has_value());
        assign(repeatMode_, q->repeatMode, &PlaybackManager::repeatModeChanged);
        setMix(q->mix);
        station_ = q->station;
        const int index = std::clamp(q->index, -1, int(queue_.size()) - 1);
        setIndex(index);
        setCurrent(index >= 0 ? std::optional<QueueItem>(queue_[index]) : std::nullopt);
        setDurationMs(current_ ? current_->track.durationMs : 0);
        pendingPositionMs_ = std::max<qint64>(0, q->positionMs);
        if (station_)
            emit stationChanged();
        notifyListeners();
    }
    // Each command may give more; they run in order all the same.
    const auto commands = std::exchange(afterRestore_, {});
    for (const auto &command : commands)
        command();
    emit restored();
}

bool PlaybackManager::later(std::function<void()> command) {
    if (!restoring_)
        return false;
    afterRestore_.push_back(std::move(command));
    return true;
}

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
        item.uid = nextUid_++;
        item.track = tracks[i];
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
    setStation(std::nullopt);
    QList<QueueItem> items = makeItems(tracks, mixes);
    const int count = int(items.size());
    int first = 0;
    if (!shuffle) {
        unshuffled_.reset();
        setShuffle(false);
        setQueue(items);
        first = std::clamp(start, 0, count - 1);
    } else {
        unshuffled_ = items;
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
    if (queue_.isEmpty() || !activateSession())
        return;
    setPlayWhenReady(true);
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
    pendingPositionMs_ = positionMs();
    reportTimeline(QStringLiteral("paused"));
    changed();
    save();
}

void PlaybackManager::endOfQueue() {
    if (repeatMode_ == RepeatMode::Off) {
        pause();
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
    if (!current_ || !current_->track.albumKey || index_ < 0) {
        next();
        return;
    }
    const QString album = *current_->track.albumKey;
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
    load(index, 0, true);
}

void PlaybackManager::setRepeat(RepeatMode mode) {
    if (later([=, this] { setRepeat(mode); }))
        return;
    assign(repeatMode_, mode, &PlaybackManager::repeatModeChanged);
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
    assign(repeatMode_, next, &PlaybackManager::repeatModeChanged);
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
        const qsizetype keep = std::clamp<qsizetype>(index_ + 1, 0, q.size());
        std::shuffle(q.begin() + keep, q.end(), random_);
        setQueue(q);
        setShuffle(true);
    } else {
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
    if (unshuffled_)
        unshuffled_->append(items);
    setQueue(q);
    // Items put before the current one push it along.
    if (index_ >= 0 && pos <= index_)
        setIndex(index_ + int(items.size()));
    if (index_ < 0) {
        load(0, 0, true);
        return;
    }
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
    cancelOpens();
    engine_->stop();
    reportTimeline(QStringLiteral("stopped"));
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
    pendingPositionMs_ = std::max<qint64>(0, ms);
    if (loaded())
        engine_->seekTo(pendingPositionMs_);
    changed();
}

// ---- messages and listeners --------------------------------------------------------------------------------

void PlaybackManager::report(const QString &text) {
    Log::e(QStringLiteral("report"), text);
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

void PlaybackManager::changed() {
    notifyListeners();
    topUpStation();
}

void PlaybackManager::notifyListeners() {
    const auto listeners = listeners_; // a listener may remove itself or others
    for (const auto &fn : listeners)
        fn();
}

qint64 PlaybackManager::nextToken() {
    std::lock_guard<std::mutex> g(tokenLock_);
    return ++tokens_;
}

// ---- offline checks ------------------------------------------------------------------------------------------

bool PlaybackManager::stemsCached(const StemEntry &entry) const {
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
    if (const auto entry = stems_->find(track))
        return stemsCached(*entry);
    return track.partKey && cache_->isComplete(plexKey(track));
}

bool PlaybackManager::hasStems(const Track &track) const { return stems_->find(track).has_value(); }

// ---- loading -------------------------------------------------------------------------------------------------

void PlaybackManager::cancelOpens() {
    if (loadTask_)
        loadTask_->cancel();
    loadTask_.reset();
    if (nextTask_)
        nextTask_->cancel();
    nextTask_.reset();
}

void PlaybackManager::load(int index, qint64 positionMs, bool play) {
    if (index < 0 || index >= queue_.size())
        return;
    const QueueItem item = queue_[index];
    cancelOpens();
    queued_.clear();
    finished_ = false;
    engine_->queueNext(nullptr, 0); // nothing prepared earlier may follow

    setIndex(index);
    setCurrent(item);
    pendingPositionMs_ = positionMs;
    setDurationMs(item.track.durationMs);
    setWaveform(std::nullopt);
    currentToken_ = -1;

    if (play && !activateSession())
        return;
    setPlayWhenReady(play);
    setBuffering(true);
    setMix(startMix(item));
    changed();
    save();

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

Mix PlaybackManager::startMix(const QueueItem &item) {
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
    if (const auto it = songMixes_.constFind(item.track.ratingKey); it != songMixes_.cend())
        return *it;
    return settings_->keepStemMix() ? carryMix_ : Mix();
}

// ---- live mix ----------------------------------------------------------------------------------------------

void PlaybackManager::pushMix() {
    const bool soloActive = std::any_of(stemNames_.begin(), stemNames_.end(), [&](const QString &name) {
        const auto it = mix_.constFind(name);
        return it != mix_.cend() && it->solo;
    });
    QHash<QString, float> gains;
    for (const QString &name : stemNames_) {
        const StemSetting s = mix_.value(name, StemSetting{});
        gains.insert(name, s.muted || (soloActive && !s.solo) ? 0.f : levelGain(s.level));
    }
    engine_->setMix(std::move(gains));
    changed();
    save();
}

void PlaybackManager::editMix(const QString &stem, const std::function<void(StemSetting &)> &change) {
    StemSetting s = mix_.value(stem, StemSetting{});
    change(s);
    Mix mix = mix_;
    mix.insert(stem, s);
    setMix(mix);
    carryMix_ = mix_;
    pushMix();
}

void PlaybackManager::toggleMute(const QString &stem) {
    if (later([=, this] { toggleMute(stem); }))
        return;
    editMix(stem, [](StemSetting &s) { s.muted = !s.muted; });
}

void PlaybackManager::toggleSolo(const QString &stem) {
    if (later([=, this] { toggleSolo(stem); }))
        return;
    editMix(stem, [](StemSetting &s) { s.solo = !s.solo; });
}

void PlaybackManager::setStemLevel(const QString &stem, float level) {
    if (later([=, this] { setStemLevel(stem, level); }))
        return;
    if (std::isnan(level)) // from an intent or a backup; it would pass every clamp
        return;
    editMix(stem, [level](StemSetting &s) { s.level = std::clamp(level, 0.f, 1.f); });
}

void PlaybackManager::applyMix(const Mix &mix) {
    if (later([=, this] { applyMix(mix); }))
        return;
    setMix(mix);
    carryMix_ = mix;
    pushMix();
}

Mix PlaybackManager::karaokeMix() const {
    const QString vocals = QStringLiteral("vocals");
    switch (karaokeVocalsFrom(settings_->karaokeVocals()).value_or(KaraokeVocals::Off)) {
    case KaraokeVocals::On:
        return {};
    case KaraokeVocals::Soft: {
        const double amplitude = std::max(std::pow(10.0, settings_->karaokeSoftDb() / 20.0), 0.0);
        const float level = std::clamp(float(StemSetting::defaultLevel * std::sqrt(amplitude)), 0.f, 1.f);
        return {{vocals, StemSetting{level, false, false}}};
    }
    case KaraokeVocals::Off:
        break;
    }
    return {{vocals, StemSetting{StemSetting::defaultLevel, true, false}}};
}

void PlaybackManager::setKaraokeFlag(bool on) { assign(karaoke_, on, &PlaybackManager::karaokeChanged); }

void PlaybackManager::setKaraoke(bool on) {
    if (later([=, this] { setKaraoke(on); }))
        return;
    if (on == karaoke_)
        return;
    if (on) {
        setKaraokeFlag(true);
        preKaraokeMix_ = mix_;
        applyMix(karaokeMix());
        return;
    }
    setKaraokeFlag(false);
    // Untouched since it went on: back to what was there before.
    if (MixPresets::normalized(mix_) == MixPresets::normalized(karaokeMix()))
        applyMix(songMix().value_or(preKaraokeMix_.value_or(Mix())));
    preKaraokeMix_.reset();
    changed();
}

void PlaybackManager::setKaraokeVocals(int vocals) {
    if (later([=, this] { setKaraokeVocals(vocals); }))
        return;
    settings_->setKaraokeVocals(vocals);
    if (karaoke_)
        applyMix(karaokeMix());
    else
        setKaraoke(true);
}

void PlaybackManager::setKaraokeSoftDb(int db, bool engage) {
    if (later([=, this] { setKaraokeSoftDb(db, engage); }))
        return;
    settings_->setKaraokeSoftDb(db);
    if (karaokeVocalsFrom(settings_->karaokeVocals()) != KaraokeVocals::Soft)
        return;
    if (karaoke_)
        applyMix(karaokeMix());
    else if (engage)
        setKaraoke(true);
}

// ---- song mixes --------------------------------------------------------------------------------------------

std::optional<Mix> PlaybackManager::songMix() const {
    if (!current_)
        return std::nullopt;
    const auto it = songMixes_.constFind(current_->track.ratingKey);
    return it == songMixes_.cend() ? std::nullopt : std::optional<Mix>(*it);
}

QVariant PlaybackManager::songMixFor(const QString &ratingKey) const {
    const auto it = songMixes_.constFind(ratingKey);
    return it == songMixes_.cend() ? QVariant() : QVariant::fromValue(*it);
}

void PlaybackManager::setSongMix(const std::optional<Mix> &mix) {
    if (later([=, this] { setSongMix(mix); }))
        return;
    if (!current_)
        return;
    const QString key = current_->track.ratingKey;
    if (mix)
        songMixes_.insert(key, *mix);
    else if (!songMixes_.remove(key))
        return;
    ++songMixesRevision_;
    emit songMixesChanged();
    saveSongMixes();
}

void PlaybackManager::importSongMixes(const QHash<QString, Mix> &mixes) {
    if (later([=, this] { importSongMixes(mixes); }))
        return;
    if (mixes.isEmpty())
        return;
    for (auto it = mixes.cbegin(); it != mixes.cend(); ++it)
        songMixes_.insert(it.key(), it.value());
    ++songMixesRevision_;
    emit songMixesChanged();
    saveSongMixes();
    if (const auto mix = songMix())
        applyMix(*mix);
}

void PlaybackManager::saveSongMixes() {
    // The copy is taken here, on the GUI thread; the encoding runs on the writer.
    songMixWriter_->save([snapshot = songMixes_] {
        QJsonObject o;
        for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it)
            o.insert(it.key(), mixjson::toJson(it.value()));
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    });
}

void PlaybackManager::waitForSongMixWrites() { songMixWriter_->flush(); }

int PlaybackManager::songMixWrites() const { return songMixWriter_->writes(); }

void PlaybackManager::waitForQueueWrites() { queueWriter_->flush(); }

int PlaybackManager::queueWrites() const { return queueWriter_->writes(); }

// ---- speed and master ---------------------------------------------------------------------------------------

void PlaybackManager::setSpeed(double speed) {
    if (std::isnan(speed))
        return;
    const double v = std::clamp(speed, 0.5, 2.0);
    assign(speed_, v, &PlaybackManager::speedChanged);
    engine_->setSpeed(v);
    settings_->setPlaybackSpeed(v);
    changed();
}

void PlaybackManager::setMaster(float master) {
    if (std::isnan(master))
        return;
    const float v = std::clamp(master, 0.f, 1.f);
    assign(master_, v, &PlaybackManager::masterChanged);
    engine_->setMasterGain(masterGainOf(v));
    settings_->setMasterVolume(v);
}

// ---- hooks of the neighbouring parts ---------------------------------------------------------------------------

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

void PlaybackManager::reportLoop() {
    delays_->after(reportIntervalMs, this, [this] {
        if (playWhenReady_)
            reportTimeline(QStringLiteral("playing"));
        reportLoop();
    });
}

OutputHealth PlaybackManager::outputHealth() const {
    OutputHealth h = formerEngines_;
    const StemEngine::Dropouts now = engine_->dropouts();
    h.dropouts += now.count;
    h.longestGapMs = std::max(h.longestGapMs, now.longestMs);
    h.realtime = engine_->realtime();
    return h;
}

void PlaybackManager::reportTimeline(const QString &state) {
    if (!current_)
        return;
    const qint64 position = positionMs();
    if (plex_->all().isEmpty())
        return;
    emit timelineReported(state, position);
    // Not awaited: the source handles its own failures, and an unroutable key sends nothing.
    if (const auto routed = plex_->route(current_->track.ratingKey)) {
        Track track = current_->track;
        track.ratingKey = routed->second;
        routed->first->timeline(std::move(track), state, position, tasks_.token());
    }
    // More than 90 % heard counts as a play, whatever happens to the rest.
    if (state == QLatin1String("playing") && durationMs_ > 0 && double(position) > 0.9 * double(durationMs_))
        scrobble();
}

void PlaybackManager::scrobble() {
    if (!current_ || scrobbled_ == current_->uid)
        return;
    // Held back while the engine still plays this item and less than half of it was heard; at a
    // hand-over the engine already shows the next item's token, so the outgoing one counts.
    if (durationMs_ > 0 && double(positionMs()) < double(durationMs_) / 2 && engine_->snapshot().token == currentToken_)
        return;
    scrobbled_ = current_->uid;
    if (const auto routed = plex_->route(current_->track.ratingKey))
        routed->first->scrobble(routed->second, tasks_.token());
}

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
        if (i.reason && *i.reason == Interruption::appSuspended)
            return;
        resumeAfterInterruption_ = playWhenReady_;
        if (playWhenReady_)
            pause();
    } else if (*i.type == Interruption::ended) {
        const bool resume = i.options && (*i.options & Interruption::shouldResume) && resumeAfterInterruption_;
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
    if (reason == AudioSession::oldDeviceUnavailable && playWhenReady_)
        pause();
    eq_->refreshRoute();
}

void PlaybackManager::onMediaServicesReset() {
    Log::e(QStringLiteral("session"), QStringLiteral("media services reset"));
    const bool wasPlaying = playWhenReady_;
    const qint64 position = positionMs();
    cancelOpens(); // what was opening or prepared was for the old engine
    queued_.clear();
    currentToken_ = -1;
    // The old engine's stream died with the server: it stops, and hands back its sessions as it goes.
    engine_->shutdown();
    const StemEngine::Dropouts gone = engine_->dropouts();
    formerEngines_.dropouts += gone.count;
    formerEngines_.longestGapMs = std::max(formerEngines_.longestGapMs, gone.longestMs);
    engine_ = engines_(events_);
    connect(engine_.get(), &StemEngine::dropoutsChanged, this, &PlaybackManager::outputHealthChanged);
    engine_->setEqParams(eq_->currentParams());
    engine_->setMasterGain(masterGainOf(master_));
    engine_->setSpeed(speed_);
    pendingPositionMs_ = position;
    if (index_ >= 0)
        load(index_, position, wasPlaying);
    else
        changed();
}
