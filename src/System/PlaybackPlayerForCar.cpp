/*
 * Implements the car's player interface over the playback manager, the now-playing controls and
 * the settings. Getters ask pm_ at the moment of the call, so a caller has to read again after a
 * change. Commands go straight through, and listener ids are noted in ids_ on the way.
 */
#include "System/PlaybackPlayerForCar.h"

#include "Playback/MixPresets.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"

QUuid PlaybackPlayerForCar::addListener(std::function<void()> fn) {
    const QUuid id = pm_->addListener(std::move(fn));
    // Noted only once pm_ has handed out the id, so hasListener() knows just the registrations
    // made through this object.
    ids_.insert(id);
    return id;
}

void PlaybackPlayerForCar::removeListener(const QUuid &id) {
    pm_->removeListener(id);
    ids_.remove(id);
}

QUuid PlaybackPlayerForCar::addMessageListener(std::function<void(const QString &)> fn) {
    const QUuid id = pm_->addMessageListener(std::move(fn));
    // Message ids go into the same set as the change listeners' ids, so hasListener() answers for
    // both kinds.
    ids_.insert(id);
    return id;
}

void PlaybackPlayerForCar::removeMessageListener(const QUuid &id) {
    pm_->removeMessageListener(id);
    ids_.remove(id);
}

QList<QueueItem> PlaybackPlayerForCar::queue() const { return pm_->queue(); }
int PlaybackPlayerForCar::index() const { return pm_->index(); }
bool PlaybackPlayerForCar::shuffle() const { return pm_->shuffle(); }
bool PlaybackPlayerForCar::repeatOn() const { return pm_->repeatMode() != RepeatMode::Off; }
bool PlaybackPlayerForCar::playsStems() const { return pm_->source() == SourceKind::Stems; }
QStringList PlaybackPlayerForCar::stemNames() const { return pm_->stemNames(); }
bool PlaybackPlayerForCar::vocalsSilent() const { return MixPresets::vocalsSilent(pm_->stemNames(), pm_->mix()); }

// Takes its inputs as arguments and touches no player, so it can name the successor of a mix that
// is not the current one; the member overload passes the player's own stems and mix.
QString PlaybackPlayerForCar::nextMixName(const Settings &settings, const QStringList &stems, const Mix &mix) {
    return MixPresets::displayName(MixPresets::next(settings, stems, mix), settings);
}

QString PlaybackPlayerForCar::nextMixName() const { return nextMixName(*settings_, pm_->stemNames(), pm_->mix()); }

void PlaybackPlayerForCar::playTracks(const QList<Track> &tracks, int start, bool shuffle) {
    pm_->playTracks(tracks, std::nullopt, start, shuffle);
}

// Searches by uid because an index taken earlier may point at another song by now. If uids 4, 8,
// 15 become 8, 15, playItem(15) plays index 1, not 2.
bool PlaybackPlayerForCar::playItem(qint64 uid) {
    const QList<QueueItem> &q = pm_->queue();
    for (int i = 0; i < q.size(); ++i)
        if (q[i].uid == uid) {
            pm_->playAt(i);
            return true;
        }
    return false;
}

void PlaybackPlayerForCar::report(const QString &text) { pm_->report(text); }
void PlaybackPlayerForCar::toggleShuffle() { pm_->toggleShuffle(); }
void PlaybackPlayerForCar::cycleRepeat() { pm_->cycleRepeat(); }
void PlaybackPlayerForCar::toggleVocals() { now_->toggleVocals(); }
void PlaybackPlayerForCar::cycleMix() { now_->cycleMix(); }

bool PlaybackPlayerForCar::playing() const { return pm_->playWhenReady(); }
qint64 PlaybackPlayerForCar::positionMs() const { return pm_->positionMs(); }
qint64 PlaybackPlayerForCar::durationMs() const { return pm_->durationMs(); }

// Decides by the same flag that playing() returns, so a press does the opposite of the state the
// screen was given.
void PlaybackPlayerForCar::togglePlay() { pm_->playWhenReady() ? pm_->pause() : pm_->play(); }

void PlaybackPlayerForCar::skip(bool forward) { forward ? pm_->next() : pm_->previous(); }
