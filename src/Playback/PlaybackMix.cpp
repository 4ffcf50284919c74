// The player's live mix: one stem's mute, solo and level, whole mixes and karaoke; MixRules makes the
// values. GUI thread.
#include "Playback/PlaybackManager.h"

#include "Core/Settings.h"
#include "Engine/StemEngine.h"
#include "Playback/MixRules.h"

#include <algorithm>
#include <cmath>

// Expects mix_ to hold its new value already: the engine gets gains computed from it before
// changed() and save() run.
void PlaybackManager::pushMix() {
    engine_->setMix(MixRules::gains(mix_, stemNames_));
    changed();
    save();
}

void PlaybackManager::editMix(const QString &stem, const std::function<void(StemSetting &)> &change) {
    // The order matters: carryMix_ copies mix_, so taken before setMix() it would keep the mix
    // from before the edit.
    setMix(MixRules::edited(mix_, stem, change));
    carryMix_ = mix_;
    pushMix();
}

void PlaybackManager::toggleMute(const QString &stem) {
    // When later() returns true this call ends here; the lambda holds copies of the arguments and
    // repeats the whole call.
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
    return MixRules::karaoke(settings_->karaokeVocals(), settings_->karaokeSoftDb());
}

void PlaybackManager::setKaraoke(bool on) {
    if (later([=, this] { setKaraoke(on); }))
        return;
    if (on == karaoke_)
        return;
    if (on) {
        setKaraokeFlag(true);
        // Taken before applyMix() replaces mix_, as switching off may need to go back to it.
        preKaraokeMix_ = mix_;
        applyMix(karaokeMix());
        return;
    }
    // A mix edited during karaoke stays. An untouched one gives way to the song's own mix, else
    // the one kept at switch-on, else an empty mix.
    setKaraokeFlag(false);
    // Untouched since it went on: back to what was there before.
    if (MixRules::same(mix_, karaokeMix()))
        applyMix(songMix().value_or(preKaraokeMix_.value_or(Mix())));
    preKaraokeMix_.reset();
    changed();
}

void PlaybackManager::setKaraokeVocals(int vocals) {
    if (later([=, this] { setKaraokeVocals(vocals); }))
        return;
    // Stored first, because karaokeMix() reads the setting. With karaoke already on,
    // setKaraoke(true) would return early, so the mix is applied directly.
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
    // The level is stored even when the vocals setting is not Soft; the live mix is then left
    // alone.
    if (karaokeVocalsFrom(settings_->karaokeVocals()) != KaraokeVocals::Soft)
        return;
    if (karaoke_)
        applyMix(karaokeMix());
    else if (engage)
        setKaraoke(true);
}
