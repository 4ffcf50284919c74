// The player's live mix: one stem's mute, solo and level, whole mixes, karaoke, and the gains the engine
// is given. GUI thread.
#include "Playback/PlaybackManager.h"

#include "Core/Settings.h"
#include "Engine/StemEngine.h"
#include "Playback/MixPresets.h"

#include <algorithm>
#include <cmath>

namespace {
// The gain of a stem level: 0.8 is unity, in decibels 40 x log10(level / 0.8).
float levelGain(float level) {
    if (!(level > 0.f)) // NaN too
        return 0.f;
    const float l = std::min(level, 1.f) / StemSetting::defaultLevel;
    // Squaring the ratio is what gives the 40 x log10 curve: level 0.4 becomes 0.5 x 0.5 = 0.25
    // (about -12 dB), and the top level 1 becomes 1.25 x 1.25 = 1.5625 (about +3.9 dB).
    return l * l;
}
} // namespace

void PlaybackManager::pushMix() {
    // Only this song's stems are looked at: a solo left in mix_ for a stem not in stemNames_ must
    // not silence the rest.
    const bool soloActive = std::any_of(stemNames_.begin(), stemNames_.end(), [&](const QString &name) {
        const auto it = mix_.constFind(name);
        return it != mix_.cend() && it->solo;
    });
    QHash<QString, float> gains;
    for (const QString &name : stemNames_) {
        const StemSetting s = mix_.value(name, StemSetting{});
        // Mute wins over solo, so a stem that is both stays silent.
        gains.insert(name, s.muted || (soloActive && !s.solo) ? 0.f : levelGain(s.level));
    }
    engine_->setMix(std::move(gains));
    changed();
    save();
}

// Does not call later() itself; the callers do that first.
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
    // The lambda captures the name by value, so it does not depend on the caller's string.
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

// Names the vocals alone; pushMix gives every stem missing from the mix the default setting. A
// stored integer that is no KaraokeVocals value counts as Off.
Mix PlaybackManager::karaokeMix() const {
    const QString vocals = QStringLiteral("vocals");
    switch (karaokeVocalsFrom(settings_->karaokeVocals()).value_or(KaraokeVocals::Off)) {
    case KaraokeVocals::On:
        return {};
    case KaraokeVocals::Soft: {
        const double amplitude = std::max(std::pow(10.0, settings_->karaokeSoftDb() / 20.0), 0.0);
        // The square root undoes the square in levelGain: -12 dB is amplitude 0.251, level 0.8 x
        // 0.501 = 0.401, and levelGain turns that back into 0.251. A boost ends at level 1: +6 dB
        // would need 1.13.
        const float level = std::clamp(float(StemSetting::defaultLevel * std::sqrt(amplitude)), 0.f, 1.f);
        return {{vocals, StemSetting{level, false, false}}};
    }
    case KaraokeVocals::Off:
        break;
    }
    return {{vocals, StemSetting{StemSetting::defaultLevel, true, false}}};
}

void PlaybackManager::setKaraoke(bool on) {
    if (later([=, this] { setKaraoke(on); }))
        return;
    if (on == karaoke_)
        return;
    if (on) {
        setKaraokeFlag(true);
        // Must come before applyMix, which replaces mix_.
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
    // Stored first, because karaokeMix reads the choice back from the settings.
    settings_->setKaraokeVocals(vocals);
    // With karaoke already on, setKaraoke(true) would return without doing anything, so the mix is
    // applied directly and preKaraokeMix_ keeps the mix from before karaoke.
    if (karaoke_)
        applyMix(karaokeMix());
    else
        setKaraoke(true);
}

void PlaybackManager::setKaraokeSoftDb(int db, bool engage) {
    if (later([=, this] { setKaraokeSoftDb(db, engage); }))
        return;
    settings_->setKaraokeSoftDb(db);
    // The new level is stored in any case but heard only in Soft; the other choices do not use it.
    if (karaokeVocalsFrom(settings_->karaokeVocals()) != KaraokeVocals::Soft)
        return;
    if (karaoke_)
        applyMix(karaokeMix());
    else if (engage)
        setKaraoke(true);
}
