#pragma once
// The internet radio player as the screens see it: the set station and the play flag, changed by its
// commands, each logged in `calls`. Test thread.
#include "UI/RadioPort.h"

#include <QStringList>
#include <QUrl>

class FakeRadio final : public RadioPort {
public:
    using RadioPort::RadioPort;
    QStringList calls;

    std::optional<WebStation> station() const override { return station_; }
    bool playing() const override { return playing_; }
    void play(const WebStation &s) override {
        calls << QStringLiteral("play ") + s.id;
        const QUrl url(s.url);
        if (!url.isValid() || url.host().isEmpty())
            return;
        station_ = s;
        playing_ = true;
        emit stationChanged();
        emit playingChanged();
    }
    void toggle() override {
        calls << QStringLiteral("toggle");
        if (!station_)
            return;
        playing_ = !playing_;
        emit playingChanged();
    }
    void stop() override {
        calls << QStringLiteral("stop");
        station_.reset();
        playing_ = false;
        emit stationChanged();
        emit playingChanged();
    }
    // Sets the station without a call, as a play from elsewhere would.
    void set(const std::optional<WebStation> &s, bool playing) {
        station_ = s;
        playing_ = playing;
        emit stationChanged();
        emit playingChanged();
    }

private:
    std::optional<WebStation> station_;
    bool playing_ = false;
};
