#pragma once
// What the web radio screen reads of the internet radio player and asks of it. The program wraps the
// app's one player (WebRadioPort); tests give a fake. GUI thread.
#include "Plex/WebStation.h"

#include <QObject>
#include <optional>

class RadioPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The station played or paused; none while the radio is off.
    virtual std::optional<WebStation> station() const = 0;
    virtual bool playing() const = 0;
    // Starts the station from its live point; an address that does not parse does nothing.
    virtual void play(const WebStation &station) = 0;
    // Pauses, or plays the set station again.
    virtual void toggle() = 0;
    virtual void stop() = 0;

signals:
    void stationChanged();
    void playingChanged();
};
