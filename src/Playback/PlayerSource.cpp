/*
 * Answers playback queries from the player at the moment of the call, keeping no copy of its
 * state, and converts the results to the NowPlayingSource types. Commands go the other way, to the
 * player or, for the station calls, to the radio, which may be absent. Preset and karaoke commands
 * build a whole mix for the current stems and hand it to applyMix(). Callbacks given to onChange()
 * stay registered with the player until the destructor removes them.
 */
#include "Playback/PlayerSource.h"
#include "Core/Settings.h"
#include "Playback/MixPresets.h"
#include "Playback/PlaybackManager.h"
#include "Playback/WebRadio.h"
#include "Plex/PlexClient.h"

#include <algorithm>

namespace {
const QString kVocals = QStringLiteral("vocals");
} // namespace

PlayerSource::PlayerSource(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings)
    : pm_(pm), plex_(plex), radio_(radio), settings_(settings) {}

PlayerSource::~PlayerSource() {
    // The player outlives this object, so callbacks left registered would still be called after it
    // is gone.
    for (const QUuid &id : listeners_)
        pm_->removeListener(id);
    for (const QMetaObject::Connection &c : masterLinks_)
        QObject::disconnect(c);
}

std::optional<NowPlayingSource::Item> PlayerSource::current() const {
    const std::optional<QueueItem> &item = pm_->current();
    if (!item)
        return std::nullopt;
    return Item{item->uid, item->track};
}

int PlayerSource::queueCount() const { return int(pm_->queue().size()); }
int PlayerSource::index() const { return pm_->index(); }
bool PlayerSource::playWhenReady() const { return pm_->playWhenReady(); }
double PlayerSource::speed() const { return pm_->speed(); }
qint64 PlayerSource::durationMs() const { return pm_->durationMs(); }
qint64 PlayerSource::positionMs() const { return pm_->positionMs(); }
bool PlayerSource::shuffle() const { return pm_->shuffle(); }

// Off leaves the switch for the final return, which also catches a value outside the enum.
NowPlayingSource::Repeat PlayerSource::repeatMode() const {
    switch (pm_->repeatMode()) {
    case RepeatMode::All:
        return Repeat::All;
    case RepeatMode::One:
        return Repeat::One;
    case RepeatMode::Off:
        break;
    }
    return Repeat::Off;
}

bool PlayerSource::stemsPlaying() const { return pm_->source() == SourceKind::Stems; }

// Worked out anew on each call from the settings, the stem names and the live mix; no chosen
// preset is remembered here.
std::optional<NowPlayingSource::Preset> PlayerSource::currentPreset() const {
    const std::optional<MixPreset> p = MixPresets::current(*settings_, pm_->stemNames(), pm_->mix());
    if (!p)
        return std::nullopt;
    return Preset{p->id(), p->name};
}

NowPlayingSource::Vocals PlayerSource::vocals() const {
    const QStringList &stems = pm_->stemNames();
    const Mix &mix = pm_->mix();
    Vocals v;
    v.silent = MixPresets::vocalsSilent(stems, mix);
    // Only stems of the current item count: with stems "vocals" and "drums", a solo entry for
    // "guitar" leaves anySolo false. mutedEntry below reads the mix alone, whether or not the item
    // has a vocals stem.
    v.anySolo = std::any_of(stems.begin(), stems.end(), [&](const QString &s) {
        const auto it = mix.constFind(s);
        return it != mix.cend() && it->solo;
    });
    const auto vocals = mix.constFind(kVocals);
    v.mutedEntry = vocals != mix.cend() && vocals->muted;
    return v;
}

std::optional<QUrl> PlayerSource::artUrl(const std::optional<QString> &thumb, int px) const {
    return plex_->artUrl(thumb, px);
}

void PlayerSource::onChange(std::function<void()> fn) {
    // The connection takes a copy of `fn` before the next line moves it away; in the other order
    // it would get an emptied function. Repeated calls add callbacks rather than replace them.
    masterLinks_ << QObject::connect(pm_, &PlaybackManager::masterChanged, pm_, fn);
    listeners_ << pm_->addListener(std::move(fn));
}

double PlayerSource::master() const { return pm_->master(); }
void PlayerSource::setMaster(double level) { pm_->setMaster(float(level)); }

void PlayerSource::play() { pm_->play(); }
void PlayerSource::pause() { pm_->pause(); }
void PlayerSource::next() { pm_->next(); }
void PlayerSource::previous() { pm_->previous(); }
void PlayerSource::seekTo(qint64 positionMs) { pm_->seek(positionMs); }

void PlayerSource::toggleShuffle() { pm_->toggleShuffle(); }

void PlayerSource::setRepeat(Repeat mode) {
    // The reverse of repeatMode(): whatever is neither One nor All becomes Off.
    pm_->setRepeat(mode == Repeat::One ? RepeatMode::One : mode == Repeat::All ? RepeatMode::All : RepeatMode::Off);
}

void PlayerSource::applyNextPreset() {
    const QStringList &stems = pm_->stemNames();
    const MixPreset p = MixPresets::next(*settings_, stems, pm_->mix());
    // A preset that builds no mix for these stems falls back to the empty mix, the same one
    // applyFullMix() applies.
    pm_->applyMix(p.build(stems).value_or(Mix{}));
}

void PlayerSource::toggleVocalsMute() { pm_->toggleMute(kVocals); }

void PlayerSource::applyFullMix() { pm_->applyMix(Mix{}); }

void PlayerSource::applyKaraokeMix() { pm_->applyMix(MixPresets::karaoke().build(pm_->stemNames()).value_or(Mix{})); }

// The QPointer turns null when the radio is destroyed, so this is false then too, and radioPlay()
// does nothing.
bool PlayerSource::stationSet() const { return radio_ && radio_->station(); }

void PlayerSource::radioPlay() {
    if (stationSet())
        radio_->play(WebStation(*radio_->station()));
}

void PlayerSource::radioPause() {
    if (radio_)
        radio_->pause();
}

void PlayerSource::radioStop() {
    if (radio_)
        radio_->stop();
}

void PlayerSource::radioToggle() {
    if (radio_)
        radio_->toggle();
}
