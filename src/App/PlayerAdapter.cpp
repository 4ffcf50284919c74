/*
 * Presents the player, equalizer, stem server and settings to the screens as one port. Commands
 * and plain reads are forwarded directly. Values that are combined or cached in the port are
 * recomputed by the read methods, each of which gathers its full set of inputs anew whenever one
 * of them signals a change. The constructor connects the signals first and then runs each read
 * method once, so the port starts filled. All four services are held by reference and must outlive
 * the adapter.
 */
#include "App/PlayerAdapter.h"
#include "Core/Settings.h"
#include "EQ/EqController.h"
#include "EQ/RouteLabel.h"
#include "Engine/StemEngine.h"
#include "Playback/PlaybackManager.h"
#include "Playback/QualityBadge.h"
#include "Playback/WaveformShape.h"
#include "Stems/StemServer.h"

PlayerAdapter::PlayerAdapter(PlaybackManager &player, EqController &eq, StemServer &stems, Settings &settings,
                             QObject *parent)
    : PlayerPort(parent), player_(player), eq_(eq), stems_(stems), settings_(settings) {
    auto *p = &player_;
    // Title and badge are refreshed before the signal goes on, so a listener that reads them on
    // currentChanged gets the new song's values.
    connect(p, &PlaybackManager::currentChanged, this, [this] {
        readTrack();
        readBadge();
        emit currentChanged();
    });
    connect(p, &PlaybackManager::playWhenReadyChanged, this, &PlayerPort::playWhenReadyChanged);
    connect(p, &PlaybackManager::karaokeChanged, this, &PlayerPort::karaokeChanged);
    // The player's message may also change to none, which is not passed on.
    connect(p, &PlaybackManager::messageChanged, this, [this] {
        if (const auto &m = player_.message())
            emit message(m->text);
    });
    for (auto signal : {&PlaybackManager::bufferingChanged, &PlaybackManager::shuffleChanged,
                        &PlaybackManager::repeatModeChanged, &PlaybackManager::speedChanged})
        connect(p, signal, this, &PlayerAdapter::readTransport);
    // A change of index counts as a queue change for the port.
    for (auto signal : {&PlaybackManager::queueChanged, &PlaybackManager::indexChanged})
        connect(p, signal, this, &PlayerPort::queueChanged);
    connect(p, &PlaybackManager::masterChanged, this, [this] { setMasterValue(player_.master()); });
    connect(p, &PlaybackManager::durationMsChanged, this, [this] { setDurationValue(player_.durationMs()); });
    // The badge depends on the source and the number of stems here, and on the quality setting and
    // server status connected below.
    for (auto signal : {&PlaybackManager::sourceChanged, &PlaybackManager::stemNamesChanged})
        connect(p, signal, this, &PlayerAdapter::readBadge);
    // Direct connections run in the order they were made. For stemNamesChanged that means badge,
    // bars and then mixStateChanged, so its listeners find the first two up to date.
    for (auto signal :
         {&PlaybackManager::waveformChanged, &PlaybackManager::stemNamesChanged, &PlaybackManager::mixChanged})
        connect(p, signal, this, &PlayerAdapter::readBars);
    // currentChanged is among these because another song can bring another mix state even if the
    // mix itself did not signal.
    for (auto signal :
         {&PlaybackManager::sourceChanged, &PlaybackManager::stemNamesChanged, &PlaybackManager::mixChanged,
          &PlaybackManager::songMixesChanged, &PlaybackManager::currentChanged})
        connect(p, signal, this, &PlayerPort::mixStateChanged);
    connect(p, &PlaybackManager::songMixesChanged, this, &PlayerPort::songMixesChanged);
    connect(p, &PlaybackManager::outputHealthChanged, this, &PlayerPort::outputHealthChanged);
    connect(&settings_, &Settings::stemQualityChanged, this, &PlayerAdapter::readBadge);
    connect(&stems_, &StemServer::statusChanged, this, &PlayerAdapter::readBadge);
    for (auto signal : {&EqController::stateChanged, &EqController::deviceChanged, &EqController::activeChanged})
        connect(&eq_, signal, this, &PlayerAdapter::readRoute);
    // Signals report only later changes, so the present state has to be read once by hand.
    readTrack();
    readTransport();
    setMasterValue(player_.master());
    setDurationValue(player_.durationMs());
    readBadge();
    readRoute();
    readBars();
}

// Empty when nothing is current, so callers can't tell that from a song with an empty key.
QString PlayerAdapter::currentKey() const { return player_.current() ? player_.current()->track.ratingKey : QString(); }

QString PlayerAdapter::currentThumb() const {
    return player_.current() ? player_.current()->track.thumb.value_or(QString()) : QString();
}

bool PlayerAdapter::playWhenReady() const { return player_.playWhenReady(); }
bool PlayerAdapter::karaoke() const { return player_.karaoke(); }
std::optional<Track> PlayerAdapter::currentTrack() const {
    return player_.current() ? std::optional<Track>(player_.current()->track) : std::nullopt;
}

int PlayerAdapter::index() const { return player_.index(); }
int PlayerAdapter::queueLength() const { return int(player_.queue().size()); }

void PlayerAdapter::insert(int at, const QList<Track> &tracks, const std::optional<QList<Mix>> &mixes) {
    player_.insert(at, tracks, mixes);
}

// No value means no mix is stored for this song, as opposed to a stored mix that is empty.
std::optional<Mix> PlayerAdapter::savedMix(const QString &ratingKey) const {
    const auto &mixes = player_.songMixes();
    const auto it = mixes.constFind(ratingKey);
    return it == mixes.cend() ? std::nullopt : std::optional<Mix>(*it);
}

SourceKind PlayerAdapter::source() const { return player_.source(); }
QStringList PlayerAdapter::stemNames() const { return player_.stemNames(); }
Mix PlayerAdapter::mix() const { return player_.mix(); }
std::optional<Mix> PlayerAdapter::songMix() const { return player_.songMix(); }
// False when there is no engine or the engine has no levels to give; without an engine, out is
// left untouched.
bool PlayerAdapter::levelsNow(std::vector<float> &out) const {
    const StemEngine *engine = player_.engine();
    return engine && engine->levelsNow(out);
}
void PlayerAdapter::setStemLevel(const QString &stem, float level) { player_.setStemLevel(stem, level); }
void PlayerAdapter::toggleMute(const QString &stem) { player_.toggleMute(stem); }
void PlayerAdapter::toggleSolo(const QString &stem) { player_.toggleSolo(stem); }
void PlayerAdapter::setSongMix(const std::optional<Mix> &mix) { player_.setSongMix(mix); }
void PlayerAdapter::applyMix(const Mix &mix) { player_.applyMix(mix); }
OutputHealth PlayerAdapter::outputHealth() const { return player_.outputHealth(); }

qint64 PlayerAdapter::positionMs() const { return player_.positionMs(); }
void PlayerAdapter::play() { player_.play(); }
void PlayerAdapter::pause() { player_.pause(); }
void PlayerAdapter::next() { player_.next(); }
void PlayerAdapter::previous() { player_.previous(); }
void PlayerAdapter::nextAlbum() { player_.nextAlbum(); }
void PlayerAdapter::toggleShuffle() { player_.toggleShuffle(); }
void PlayerAdapter::cycleRepeat() { player_.cycleRepeat(); }
void PlayerAdapter::setSpeed(double speed) { player_.setSpeed(speed); }
// The port works in double and the player in float, so a level read back may differ slightly from
// the one set.
void PlayerAdapter::setMaster(double level) { player_.setMaster(float(level)); }
void PlayerAdapter::seek(qint64 ms) { player_.seek(ms); }
void PlayerAdapter::setKaraoke(bool on) { player_.setKaraoke(on); }
void PlayerAdapter::setKaraokeVocals(int vocals) { player_.setKaraokeVocals(vocals); }
void PlayerAdapter::setKaraokeSoftDb(int db, bool engage) { player_.setKaraokeSoftDb(db, engage); }
QList<QueueItem> PlayerAdapter::queue() const { return player_.queue(); }
// The player opens an item only from its start here; another position is a seek after it.
void PlayerAdapter::load(int index, qint64 positionMs, bool play) {
    // With five items 0 to 4 pass; a negative index or 5 leaves the player as it was, and so does
    // any index on an empty queue.
    if (index < 0 || index >= player_.queue().size())
        return;
    player_.playAt(index);
    // Zero or a negative position keeps the item's start and saves a seek.
    if (positionMs > 0)
        player_.seek(positionMs);
    // The pause comes last, after the item is opened and the position set.
    if (!play)
        player_.pause();
}
void PlayerAdapter::move(int from, int to) { player_.move(from, to); }
void PlayerAdapter::removeAt(int index) { player_.removeAt(index); }
void PlayerAdapter::clearUpNext() { player_.clearUpNext(); }

// With nothing current the three texts are cleared, so the last song's title doesn't linger.
void PlayerAdapter::readTrack() {
    const auto &c = player_.current();
    if (!c) {
        setTrack({}, {}, {});
        return;
    }
    setTrack(c->track.title, c->track.artist, c->track.artistKey.value_or(QString()));
}

// All four values are sent together, whichever of them changed; the repeat mode crosses the port
// as a plain int.
void PlayerAdapter::readTransport() {
    setTransport(player_.buffering(), player_.shuffle(), int(player_.repeatMode()), player_.speed());
}

// Passes both the quality the user wants and the one the server makes of it, so the badge can
// change when the server's status does. Without a current song the codec is absent, and when no
// badge applies the text becomes empty.
void PlayerAdapter::readBadge() {
    const StemQuality wanted = settings_.stemQuality();
    const auto &c = player_.current();
    setBadge(QualityBadge::of(player_.source(), int(player_.stemNames().size()), wanted,
                              stems_.effectiveQuality(wanted), c ? c->track.codec : std::nullopt)
                 .value_or(QString()));
}

// The label needs device, enabled state and activity together, which is why all three equalizer
// signals lead here.
void PlayerAdapter::readRoute() {
    const RouteLabel r = RouteLabel::of(eq_.device(), eq_.state().enabled, eq_.active());
    setRoute(r.symbol, r.text);
}

// The envelope is computed from the waveform, the stem names and the live mix, so a level or mute
// change redraws the bars without a new waveform. When there is no envelope the list is empty,
// which clears the old bars.
void PlayerAdapter::readBars() {
    setBars(WaveformShape::envelope(player_.waveform(), player_.stemNames(), player_.mix()).value_or(QList<float>()));
}
