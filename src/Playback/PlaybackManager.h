#pragma once
// The player: the play queue, the transport, the observable playback state every screen reads, and the
// stem engine it drives. GUI thread, except stemsCached and plexKey (any thread).
#include "Core/CancelToken.h"
#include "Core/PlainError.h"
#include "Core/SettingEnums.h"
#include "Core/TaskGroup.h"
#include "Playback/AppMessage.h"
#include "Playback/KaraokeVocals.h"
#include "Playback/LibraryRadio.h"
#include "Playback/OutputHealth.h"
#include "Playback/PlayReports.h"
#include "Playback/QueueItem.h"
#include "Playback/QueueStore.h"
#include "Playback/RepeatMode.h"
#include "Playback/SongMixStore.h"
#include "Playback/SourceKind.h"
#include "Playback/Station.h"
#include "Playback/StemSetting.h"
#include "Playback/Waveform.h"
#include "Playback/WaveformLoader.h"
#include "Stems/StemEntry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <optional>

class AudioSession;
class Delays;
class DecoderPool;
class EqController;
class MediaCache;
class PlexClient;
class Settings;
class StemEngine;
class StemEngineListener;
class StemServer;
class TrackSession;
struct Interruption;
struct Track;

class PlaybackManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<QueueItem> queue READ queue NOTIFY queueChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(QVariant current READ currentValue NOTIFY currentChanged)
    Q_PROPERTY(bool playWhenReady READ playWhenReady NOTIFY playWhenReadyChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool shuffle READ shuffle NOTIFY shuffleChanged)
    Q_PROPERTY(RepeatMode repeatMode READ repeatMode WRITE setRepeat NOTIFY repeatModeChanged)
    Q_PROPERTY(SourceKind source READ source NOTIFY sourceChanged)
    Q_PROPERTY(QStringList stemNames READ stemNames NOTIFY stemNamesChanged)
    Q_PROPERTY(Mix mix READ mix NOTIFY mixChanged)
    Q_PROPERTY(float master READ master NOTIFY masterChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    Q_PROPERTY(QVariant waveform READ waveformValue NOTIFY waveformChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY durationMsChanged)
    Q_PROPERTY(QVariant message READ messageValue NOTIFY messageChanged)
    Q_PROPERTY(bool karaoke READ karaoke NOTIFY karaokeChanged)
    // Grows with every change of the saved song mixes; look one up with songMixFor().
    Q_PROPERTY(int songMixesRevision READ songMixesRevision NOTIFY songMixesChanged)
    // Library radio keeps the queue topped up while this holds.
    Q_PROPERTY(bool radio READ radio NOTIFY stationChanged)

public:
    // Builds an engine reporting to `listener` (held weakly). The player builds one at construction
    // and a new one after the media services reset.
    using EngineFactory = std::function<std::unique_ptr<StemEngine>(std::weak_ptr<StemEngineListener> listener)>;

    // Between two "playing" reports while the listener wants sound.
    static constexpr int reportIntervalMs = PlayReports::intervalMs;
    // The most the program's end waits for the server to hear that the song stopped.
    static constexpr int quitWaitMs = 1000;
    // "queue.json" is written this long after the last change that asked for it.
    static constexpr int saveDelayMs = QueueStore::saveDelayMs;
    // ...and at the latest this long after the first change of a burst that never pauses (a fader drag).
    static constexpr int maxSaveDelayMs = QueueStore::maxSaveDelayMs;
    // previous() restarts the current item after this much of it.
    static constexpr qint64 restartAfterMs = 3000;

    // Waits and polls of opening and of the hand-over; tests shorten them. Read when each wait starts.
    struct Timing {
        int statusPollMs = 100;     // between looks at the stem server's first status
        int statusPolls = 30;       // looks before giving up on it
        int openTimeoutMs = 45000;  // per decoder, from when its wait begins
        int pollMs = 1000;          // the pre-open and precache polls
        int precacheChecks = 300;   // polls one precached item may take to complete
        int readRetryPauseMs = 250; // the unit of the pauses between a decoder's read attempts
    };
    // Decoded audio each decoder keeps ahead.
    static constexpr qint64 ringFrames = 144000;
    // Values asked for a song's waveform: peaks per stem, or loudness samples of the original.
    static constexpr int waveformBuckets = WaveformLoader::buckets;

    // Library radio: song radio fetches this many songs at a time, when this many items or fewer remain
    // from the current one to the end; album radio keeps between these many distinct albums ahead and
    // deals from this many random albums when the library's album list gives none.
    static constexpr int radioSongs = LibraryRadio::songs;
    static constexpr int radioSongsLeft = LibraryRadio::songsLeft;
    static constexpr int radioMinAlbums = LibraryRadio::minAlbums;
    static constexpr int radioMaxAlbums = LibraryRadio::maxAlbums;
    static constexpr int radioDeckFallback = LibraryRadio::deckFallback;

    // A radio start that found nothing to play.
    using RadioEmpty = LibraryRadio::Empty;

    // `dir` holds "queue.json" and "song-mixes.json". `decoders` runs the decoders' threads and outlives
    // the player. `engines` defaults to engines on the system's output; `session` to the process's audio
    // session; `delays` (the save's wait and the report loop) to the event loop's timers. Never fails:
    // what it cannot read starts empty. A saved "queue.json" is read and decoded on the pool and taken
    // on this thread afterwards (restoring() until then); commands given meanwhile wait for it and then
    // run in their order, as if it had been read at once.
    PlaybackManager(Settings *settings, PlexClient *plex, StemServer *stems, MediaCache *cache, DecoderPool *decoders,
                    EqController *eq, const QString &dir, EngineFactory engines = {}, AudioSession *session = nullptr,
                    Delays *delays = nullptr, QObject *parent = nullptr);
    ~PlaybackManager() override;

    // Observable state.
    const QList<QueueItem> &queue() const { return queue_; }
    int index() const { return index_; }
    const std::optional<QueueItem> &current() const { return current_; }
    bool playWhenReady() const { return playWhenReady_; }
    bool buffering() const { return buffering_; }
    bool shuffle() const { return shuffle_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    SourceKind source() const { return source_; }
    const QStringList &stemNames() const { return stemNames_; }
    const Mix &mix() const { return mix_; }
    float master() const { return master_; }
    double speed() const { return speed_; }
    const std::optional<Waveform> &waveform() const { return waveform_; }
    qint64 durationMs() const { return durationMs_; }
    const std::optional<AppMessage> &message() const { return message_; }
    bool karaoke() const { return karaoke_; }
    const QHash<QString, Mix> &songMixes() const { return songMixes_->all(); }
    int songMixesRevision() const { return songMixes_->revision(); }
    std::optional<Station> station() const { return radio_.station(); }
    bool radio() const { return radio_.station().has_value(); }
    // The saved queue is still being read.
    bool restoring() const { return restoring_; }

    // Transport.
    // Replaces the queue and plays from `start` (clamped), or from a random item when shuffling and
    // `start` is not inside the list past the first. `mixes` runs parallel to `tracks`.
    void playTracks(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes = std::nullopt, int start = 0,
                    bool shuffle = false);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();
    Q_INVOKABLE void nextAlbum();
    Q_INVOKABLE void stop();
    // The program ends: the sound stops where it was heard and the current song's server is told it
    // stopped there (nothing for a play it never heard of); `done` runs once, when the server has
    // answered or after quitWaitMs, whichever comes first. The queue stays as it is.
    void quit(std::function<void()> done);
    Q_INVOKABLE void playAt(int index);
    void setRepeat(RepeatMode mode);
    Q_INVOKABLE void cycleRepeat();
    Q_INVOKABLE void toggleShuffle();

    // Library radio: the queue becomes 100 random songs, or a random album, and plays; it is topped up
    // as it plays until the queue is replaced or cleared. A failure leaves queue and station as they
    // were; nothing to play throws RadioEmpty.
    QCoro::Task<> startSongRadio();
    QCoro::Task<> startAlbumRadio();
    // The same for screens: a failure becomes the player's message.
    Q_INVOKABLE void playSongRadio();
    Q_INVOKABLE void playAlbumRadio();
    // Every shuffle of the player (queue, album deck) draws from this source; tests make it repeatable.
    void seedRandom(quint32 seed) { random_.seed(seed); }

    // Queue edits.
    void playNext(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes = std::nullopt);
    void addToQueue(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes = std::nullopt);
    // At `at` (clamped to the queue); items put before the current one push it along, and playback starts
    // when nothing was current or the queue had ended.
    void insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes);
    Q_INVOKABLE void clearUpNext();
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void removeAt(int i);

    // Milliseconds into the current item: the engine's clock while its session plays, else the position
    // kept for the next open; always within 0 ... durationMs (when known).
    Q_INVOKABLE qint64 positionMs() const;
    // Moves the current item to `ms` (a negative time is 0): kept for the next open, sent to the engine
    // when a session is loaded, then the listeners.
    Q_INVOKABLE void seek(qint64 ms);

    // The live mix. One stem: mute, solo (several may be solo) and level (0...1; NaN changes nothing).
    Q_INVOKABLE void toggleMute(const QString &stem);
    Q_INVOKABLE void toggleSolo(const QString &stem);
    Q_INVOKABLE void setStemLevel(const QString &stem, float level);
    // A whole mix (a preset, the lock screen's mix cycling): the live mix and what the next song inherits.
    void applyMix(const Mix &mix);
    // Karaoke keeps or softens the vocals as "karaokeVocals" says; off restores the mix from before
    // when nothing was touched meanwhile.
    Q_INVOKABLE void setKaraoke(bool on);
    // Stores "karaokeVocals" (0 On, 1 Soft, else Off); switches karaoke on, or reshapes it when on.
    Q_INVOKABLE void setKaraokeVocals(int vocals);
    // Stores "karaokeSoftDb"; with the soft mode chosen it reshapes karaoke, or with `engage` starts it.
    Q_INVOKABLE void setKaraokeSoftDb(int db, bool engage = false);
    // The mix karaoke applies.
    Mix karaokeMix() const;
    // The current song's saved mix, or none.
    std::optional<Mix> songMix() const;
    // Saves (or with none removes) the current song's mix; the live mix stays.
    void setSongMix(const std::optional<Mix> &mix);
    // Merges mixes from a backup; the playing song's one applies at once.
    void importSongMixes(const QHash<QString, Mix> &mixes);
    // 0.5 ... 2.0, kept in "playbackSpeed"; NaN changes nothing.
    Q_INVOKABLE void setSpeed(double speed);
    // 0 ... 1, kept in "masterVolume"; the engine's gain is its cube. Listeners are not called.
    Q_INVOKABLE void setMaster(float master);
    // For QML: the saved mix of a rating key without copying the whole map.
    Q_INVOKABLE bool hasSongMix(const QString &ratingKey) const { return songMixes_->contains(ratingKey); }
    Q_INVOKABLE QVariant songMixFor(const QString &ratingKey) const;
    // Blocks until queued song-mix writes are done (tests).
    void waitForSongMixWrites();
    // How many times "song-mixes.json" was written (tests, diagnostics).
    int songMixWrites() const;
    // Blocks until a handed-over "queue.json" snapshot is written; how many were (tests, diagnostics).
    void waitForQueueWrites();
    int queueWrites() const;

    // Raises a message for the listener: an E log line tagged "report", a new `message`, every message
    // listener called with the text.
    void report(const QString &text);

    // Listeners run synchronously on the GUI thread after every state change, in no particular order;
    // each registrant removes its own with the id it was given.
    QUuid addListener(std::function<void()> fn);
    void removeListener(const QUuid &id);
    QUuid addMessageListener(std::function<void(const QString &)> fn);
    void removeMessageListener(const QUuid &id);

    // For the car display's lists.
    bool playableOffline(const Track &track) const;
    bool hasStems(const Track &track) const;
    // Every stem file of `entry` complete in the cache at one quality (Lossless, High, Standard, Saver
    // tried in turn); true without stem files. Any thread.
    bool stemsCached(const StemEntry &entry) const;
    // The original file's cache key. Any thread.
    static QString plexKey(const Track &track);

    // Re-sends the crossfade length of the prepared next item; the settings screen calls it when
    // "crossfadeSec" or "sweetFades" changes.
    Q_INVOKABLE void crossfadeChanged();

    Timing timing;

    // The current engine (replaced after a media-services reset).
    StemEngine *engine() const { return engine_.get(); }
    // Dropouts over every engine this player made, and the current engine's priority.
    OutputHealth outputHealth() const;
    // The steps of construction as they ran; tests read the order.
    QStringList trace;

signals:
    // The output played another gap for want of mixed audio.
    void outputHealthChanged();
    void queueChanged();
    void indexChanged();
    void currentChanged();
    void playWhenReadyChanged();
    void bufferingChanged();
    void shuffleChanged();
    void repeatModeChanged();
    void sourceChanged();
    void stemNamesChanged();
    void mixChanged();
    void masterChanged();
    void speedChanged();
    void waveformChanged();
    void durationMsChanged();
    void messageChanged();
    void karaokeChanged();
    void songMixesChanged();
    void stationChanged();
    // The play state told to the media server ("playing", "paused", "stopped") for the current item.
    void timelineReported(const QString &state, qint64 positionMs);
    // The saved queue was read (taken, or found unreadable) and the commands that waited for it ran.
    void restored();

private:
    class Events;
    friend class Events;
    friend struct PlaybackProbe; // tests reach the loading and hand-over state, and the radio's top-up

    void setQueue(QList<QueueItem> queue);
    void setIndex(int index);
    void setCurrent(std::optional<QueueItem> item);
    void setPlayWhenReady(bool on);
    void setBuffering(bool on);
    void setShuffle(bool on);
    void setSource(SourceKind source);
    void setStemNames(QStringList names);
    void setMix(Mix mix);
    void setWaveform(std::optional<Waveform> waveform);
    void setDurationMs(qint64 ms);
    QVariant currentValue() const;
    QVariant waveformValue() const;
    QVariant messageValue() const;

    // Construction.
    void restore();
    QCoro::Task<> readSaved();
    void adopt(QueueStore::Restored restored);
    // While the saved queue is read, `command` waits for it (true); otherwise the caller goes on (false).
    bool later(std::function<void()> command);
    void observeSession();

    QList<QueueItem> makeItems(const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes);
    // Past the last item: pause at 0 under Off, else the first item.
    void endOfQueue();
    bool loaded() const { return currentToken_ >= 0; }
    void changed();
    void notifyListeners();
    qint64 nextToken();

    // Opening an item: the state steps, then the opening task.
    void load(int index, qint64 positionMs, bool play);
    void cancelOpens();
    Mix startMix(const QueueItem &item);

    // An opened track: its session and, when its stems play, their entry.
    struct Opened {
        std::shared_ptr<TrackSession> session;
        std::optional<StemEntry> entry;
    };
    QCoro::Task<> runLoad(QueueItem item, qint64 positionMs, int index, bool play, CancelToken cancel);
    // Chooses stems or the original (with their fallbacks and the one re-choice) and opens the track.
    QCoro::Task<Opened> openDetached(Track track, qint64 positionMs, CancelToken cancel);
    // `open` on the "open" pool; the caller resumes with its session or its error.
    QCoro::Task<Opened> openOn(Track track, qint64 positionMs, std::optional<StemEntry> entry,
                               std::optional<QUrl> stream, CancelToken cancel);
    // Blocks on the "open" pool until every decoder is ready; throws PlainError or CancelledError.
    Opened open(const Track &track, qint64 positionMs, const std::optional<StemEntry> &entry,
                const std::optional<QUrl> &stream, const CancelToken &cancel);
    // Any thread.
    SettingEnums::StemQuality qualityFor(const StemEntry &entry) const;
    void applySession(const TrackSession &session, const std::optional<StemEntry> &entry);
    // Stems or original file complete in the cache. Any thread (reads the disk).
    bool itemCached(const Track &track) const;
    // itemCached on the "open" pool.
    QCoro::Task<bool> cachedOffThread(Track track);

    // The next item: which one, its pre-open, the crossfade into it and the items cached after it.
    std::optional<int> upcomingIndex() const;
    QCoro::Task<> preOpen(QueueItem item, int upcoming, CancelToken cancel);
    int fadeMs(const Track &into) const;
    QCoro::Task<> precacheAhead(int from, CancelToken cancel);

    // The live mix to the engine as gains over the current stems.
    void pushMix();
    void editMix(const QString &stem, const std::function<void(StemSetting &)> &change);
    void setKaraokeFlag(bool on);

    // Hooks of the neighbouring parts of the player.
    void prepareNext();
    void save();
    // What "queue.json" is to hold now; none while the saved queue is still being read.
    std::optional<SavedQueue> snapshot() const;
    void reportTimeline(const QString &state);
    void loadWaveform(const Track &track, const std::optional<StemEntry> &entry);
    // Sets the fetched waveform while item `uid` is still current.
    QCoro::Task<> fetchWaveform(Track track, std::optional<StemEntry> entry, std::optional<qint64> uid);
    // Library radio.
    void setStation(std::optional<Station> station);
    // The queue becomes `tracks`, not shuffled, playing its first; then the station runs.
    void startStation(QList<Track> tracks, Station station);
    bool activateSession();
    void deactivateSession();
    // The audio session's events.
    void onInterruption(const Interruption &interruption);
    void onRouteChange(int reason);
    void onMediaServicesReset();

    // Engine events, on the GUI thread.
    void onEngineState();
    void onTransition(qint64 token, qint64 endedMs = -1);
    void onEnded(qint64 token, qint64 endedMs = -1);
    // Where the current item stopped, from the engine when it says, else as far as it was known to go.
    qint64 stoppedAt(qint64 endedMs) const;
    void onError(qint64 token, const QString &message);

    Settings *settings_;
    PlexClient *plex_;
    StemServer *stems_;
    MediaCache *cache_;
    DecoderPool *decoders_;
    EqController *eq_;
    AudioSession *session_;
    EngineFactory engines_;
    Delays *delays_;
    std::shared_ptr<Events> events_;
    std::unique_ptr<StemEngine> engine_;

    QList<QueueItem> queue_;
    int index_ = -1;
    std::optional<QueueItem> current_;
    bool playWhenReady_ = false;
    bool buffering_ = false;
    bool shuffle_ = false;
    bool karaoke_ = false;
    RepeatMode repeatMode_ = RepeatMode::Off;
    SourceKind source_ = SourceKind::None;
    QStringList stemNames_;
    Mix mix_;
    float master_ = 1.f;
    double speed_ = 1.0;
    std::optional<Waveform> waveform_;
    qint64 durationMs_ = 0;
    std::optional<AppMessage> message_;
    // The parts of the player; the stores are let go first, writing what they were handed.
    std::unique_ptr<SongMixStore> songMixes_;
    std::unique_ptr<QueueStore> queueStore_;
    WaveformLoader waveforms_;

    Mix carryMix_;
    std::optional<Mix> preKaraokeMix_;
    QHash<QUuid, std::function<void()>> listeners_;
    QHash<QUuid, std::function<void(const QString &)>> messageListeners_;
    std::optional<QList<QueueItem>> unshuffled_;
    qint64 nextUid_ = 1;
    std::mutex tokenLock_; // tokens are drawn on the opening threads too
    qint64 tokens_ = 0;
    std::optional<CancelToken> loadTask_, nextTask_;
    qint64 currentToken_ = -1;
    struct Queued {
        qint64 uid = 0;
        std::optional<StemEntry> entry;
    };
    QHash<qint64, Queued> queued_;
    bool finished_ = false;
    std::optional<StemEntry> currentEntry_;
    qint64 pendingPositionMs_ = 0;
    int failures_ = 0;
    bool resumeAfterInterruption_ = false;
    QRandomGenerator random_{QRandomGenerator::securelySeeded()};
    LibraryRadio radio_;
    std::weak_ptr<TrackSession> lastOpened_; // under tokenLock_; tests read it
    // Opens block here while their decoders get ready; the destructor waits for it.
    QThreadPool openPool_;
    // The coroutines the player starts and does not await (loads, the next item's open, precaching,
    // play reports): their waits on the pool and timers go through it, reports carry its token, and the
    // destructor ends them all before anything they use goes.
    TaskGroup tasks_;
    PlayReports reports_; // its requests carry the token of tasks_
    bool restoring_ = false;
    std::vector<std::function<void()>> afterRestore_;
    OutputHealth formerEngines_; // dropouts of the engines replaced so far
};
