#pragma once
// The internet radio player: plays the stations the listener entered, beside the library player and never
// with it, and shows the station in the desktop's media controls. GUI thread.
#include "Playback/StreamPlayer.h"
#include "Plex/WebStation.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>

class AudioSession;
class NowPlaying;
class PlaybackManager;

class WebRadio : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

public:
    static inline const QString tag = QStringLiteral("radio");

    // Streams with `stream` (QMediaPlayer when null) and configures `session` (the process's when null).
    // Starting library playback stops the radio.
    explicit WebRadio(PlaybackManager *pm, std::unique_ptr<StreamPlayer> stream = nullptr,
                      AudioSession *session = nullptr, QObject *parent = nullptr);
    ~WebRadio() override;

    // The station played or paused; none while the radio is off.
    const std::optional<WebStation> &station() const { return station_; }
    // The stream plays (false when paused or off).
    bool playing() const { return playing_; }

    // Starts `station` from its live point, replacing any other and pausing the library player. An
    // address that is not http(s) with a host does nothing.
    void play(const WebStation &station);
    // Ends the radio; the media controls show the player again.
    void stop();
    // Pauses the station, or starts it again from its live point.
    void toggle();
    // Pauses the stream, keeping the station (the media controls' pause).
    void pause();
    // Shows the station in the media controls; nothing while none is set.
    void publish();

    // The lock-screen bridge, held weakly; set by the composition root.
    QPointer<NowPlaying> nowPlaying;

    // The address the radio plays for `text`: http or https (any letter case) with a host, else none.
    static std::optional<QUrl> streamUrl(const QString &text);
    // Why a stream stopped by itself, in the listener's words (never the backend's text, which may
    // carry the address and its credentials). NoError: the stream ended.
    static QString reason(QMediaPlayer::Error error);

signals:
    void stationChanged();
    void playingChanged();

private:
    void setStation(const std::optional<WebStation> &station);
    void setPlaying(bool on);
    void streamStopped(QMediaPlayer::Error error);

    QPointer<PlaybackManager> pm_;
    std::unique_ptr<StreamPlayer> stream_;
    AudioSession *session_;
    QUuid listener_;
    std::optional<WebStation> station_;
    bool playing_ = false;
};
