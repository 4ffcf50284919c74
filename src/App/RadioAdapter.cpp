/*
 * Relays the screens' web radio calls to a player that may be absent or already destroyed, and
 * passes the player's change signals on as the port's own.
 */
#include "App/RadioAdapter.h"
#include "Playback/WebRadio.h"

RadioAdapter::RadioAdapter(WebRadio *radio, QObject *parent) : RadioPort(parent), radio_(radio) {
    if (!radio)
        return;
    connect(radio, &WebRadio::stationChanged, this, &RadioPort::stationChanged);
    connect(radio, &WebRadio::playingChanged, this, &RadioPort::playingChanged);
}

// Once the player is gone the guarded pointer reads null, and the screen sees no station.
std::optional<WebStation> RadioAdapter::station() const { return radio_ ? radio_->station() : std::nullopt; }

bool RadioAdapter::playing() const { return radio_ && radio_->playing(); }

void RadioAdapter::play(const WebStation &station) {
    if (radio_)
        radio_->play(station);
}

void RadioAdapter::toggle() {
    if (radio_)
        radio_->toggle();
}

void RadioAdapter::stop() {
    if (radio_)
        radio_->stop();
}
