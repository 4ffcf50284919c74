/*
 * Passes the car display's calls on to the playback manager, with the vocals and mix commands
 * going to now_ instead. State is read from pm_ on each call and not cached here. Both kinds of
 * listener ids share ids_, which changes together with each registration and removal.
 */
#include "System/PlaybackCarPlayer.h"

#include "Playback/MixPresets.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"

QUuid PlaybackCarPlayer::addListener(std::function<void()> fn) {
    const QUuid id = pm_->addListener(std::move(fn));
    ids_.insert(id);
    return id;
}

void PlaybackCarPlayer::removeListener(const QUuid &id) {
    pm_->removeListener(id);
    ids_.remove(id);
}

QUuid PlaybackCarPlayer::addMessageListener(std::function<void(const QString &)> fn) {
    const QUuid id = pm_->addMessageListener(std::move(fn));
    ids_.insert(id);
    return id;
}

void PlaybackCarPlayer::removeMessageListener(const QUuid &id) {
    pm_->removeMessageListener(id);
    ids_.remove(id);
}

QList<QueueItem> PlaybackCarPlayer::queue() const { return pm_->queue(); }
int PlaybackCarPlayer::index() const { return pm_->index(); }
bool PlaybackCarPlayer::shuffle() const { return pm_->shuffle(); }
// Modes other than Off all count as on, so the car sees no difference between them.
bool PlaybackCarPlayer::repeatOn() const { return pm_->repeatMode() != RepeatMode::Off; }
bool PlaybackCarPlayer::playsStems() const { return pm_->source() == SourceKind::Stems; }
QStringList PlaybackCarPlayer::stemNames() const { return pm_->stemNames(); }
bool PlaybackCarPlayer::vocalsSilent() const { return MixPresets::vocalsSilent(pm_->stemNames(), pm_->mix()); }

// Worked out from the current stems and mix, so the name is stale once either changes.
QString PlaybackCarPlayer::nextMixName() const {
    return MixPresets::displayName(MixPresets::next(*settings_, pm_->stemNames(), pm_->mix()), *settings_);
}

void PlaybackCarPlayer::playTracks(const QList<Track> &tracks, int start, bool shuffle) {
    pm_->playTracks(tracks, std::nullopt, start, shuffle);
}

// The uid is looked up at the time of the call because positions shift as the queue changes: with
// uids 7, 9 and 12, playItem(9) plays index 1. An unknown uid leaves playback alone.
bool PlaybackCarPlayer::playItem(qint64 uid) {
    const QList<QueueItem> &q = pm_->queue();
    for (int i = 0; i < q.size(); ++i)
        if (q[i].uid == uid) {
            pm_->playAt(i);
            return true;
        }
    return false;
}

void PlaybackCarPlayer::report(const QString &text) { pm_->report(text); }
void PlaybackCarPlayer::toggleShuffle() { pm_->toggleShuffle(); }
void PlaybackCarPlayer::cycleRepeat() { pm_->cycleRepeat(); }
void PlaybackCarPlayer::toggleVocals() { now_->toggleVocals(); }
void PlaybackCarPlayer::cycleMix() { now_->cycleMix(); }
