/*
 * Drives one internet radio stream and keeps it from sounding together with the library player.
 * play() pauses the library, and a listener on the library player stops the radio when playback is
 * wanted there. station_ and playing_ hold the state: no station means off, a station without
 * playing_ means paused. They change through setStation() and setPlaying(), which signal real
 * changes only, and publish() then passes the result to the media controls.
 */
#include "Playback/WebRadio.h"
#include "Core/Log.h"
#include "Platform/AudioSession.h"
#include "Playback/MediaStreamPlayer.h"
#include "Playback/MprisService.h"
#include "Playback/NowPlaying.h"
#include "Playback/PlaybackManager.h"

WebRadio::WebRadio(PlaybackManager *pm, std::unique_ptr<StreamPlayer> stream, AudioSession *session, QObject *parent)
    : QObject(parent), pm_(pm), stream_(stream ? std::move(stream) : std::make_unique<MediaStreamPlayer>()),
      session_(session ? session : &AudioSession::shared()) {
    // The callback holds a bare this, so the destructor clears it before the members go.
    stream_->onStopped = [this](QMediaPlayer::Error error) { streamStopped(error); };
    QPointer<WebRadio> self(this);
    // The listener acts only while playWhenReady() is true, so a notice that arrives once the
    // library is paused leaves the station alone.
    listener_ = pm->addListener([self] {
        if (self && self->station_ && self->pm_ && self->pm_->playWhenReady())
            self->stop();
    });
}

WebRadio::~WebRadio() {
    stream_->onStopped = nullptr;
    if (pm_)
        pm_->removeListener(listener_);
}

std::optional<QUrl> WebRadio::streamUrl(const QString &text) {
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString WebRadio::reason(QMediaPlayer::Error error) {
    switch (error) {
    case QMediaPlayer::NoError:
        return QStringLiteral("the stream ended");
    case QMediaPlayer::ResourceError:
        return QStringLiteral("the stream could not be opened");
    case QMediaPlayer::FormatError:
        return QStringLiteral("the stream's format is not supported");
    case QMediaPlayer::NetworkError:
        return QStringLiteral("the connection failed");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("access was refused");
    }
    // Reached for an error value that has no case above.
    return QStringLiteral("the stream failed");
}

void WebRadio::play(const WebStation &station) {
    const std::optional<QUrl> url = streamUrl(station.url);
    // Checked before any state changes, so a refused address leaves a station that is already
    // playing untouched.
    if (!url) {
        // Other schemes would have the backend open local files or devices; the address itself stays out
        // of the log (it may carry credentials).
        Log::i(tag, QStringLiteral("not an http(s) address with a host: \"%1\" was not played").arg(station.name));
        return;
    }
    setStation(station);
    if (pm_ && pm_->playWhenReady())
        pm_->pause();
    session_->configureForPlayback(); // never fails here; nothing would stop the stream if it did
    stream_->play(*url);
    setPlaying(true);
    publish();
}

void WebRadio::stop() {
    stream_->stop();
    setStation(std::nullopt);
    setPlaying(false);
    // publish() of this class returns at once without a station, so the library player's state is
    // shown through NowPlaying directly.
    if (nowPlaying)
        nowPlaying->publish();
}

void WebRadio::toggle() {
    if (playing_)
        pause();
    else if (station_)
        play(WebStation(*station_)); // a new item: a live stream resumes at its live point
}

void WebRadio::pause() {
    if (!station_)
        return;
    stream_->pause();
    setPlaying(false);
    publish();
}

void WebRadio::publish() {
    if (!station_ || !nowPlaying)
        return;
    nowPlaying->center()->publish(MprisState::station(station_->id, station_->name, playing_));
}

void WebRadio::streamStopped(QMediaPlayer::Error error) {
    // A report that arrives after pause() or stop() is ignored, so it neither changes the state
    // nor shows an error.
    if (!station_ || !playing_)
        return;
    // The station stays, as paused: the listener may try it again.
    stream_->stop();
    setPlaying(false);
    publish();
    if (pm_)
        pm_->report(QStringLiteral("Couldn't play %1: %2").arg(station_->name, reason(error)));
}

void WebRadio::setStation(const std::optional<WebStation> &station) {
    // Restarting the same station, as toggle() does, therefore emits no stationChanged.
    if (station_ == station)
        return;
    station_ = station;
    emit stationChanged();
}

void WebRadio::setPlaying(bool on) {
    if (playing_ == on)
        return;
    playing_ = on;
    emit playingChanged();
}
