#include "Playback/PlayerSource.h"
#include "Core/Settings.h"
#include "Plex/PlexClient.h"

PlayerSource::PlayerSource(PlaybackManager *pm, PlexClient *plex, WebRadio *radio, Settings *settings)
    : pm_(pm), plex_(plex), radio_(radio), settings_(settings) {}

double PlayerSource::speed() const { return settings_->playbackSpeed(); }

std::optional<QUrl> PlayerSource::artUrl(const std::optional<QString> &thumb, int px) const {
    return plex_->artUrl(thumb, px);
}
