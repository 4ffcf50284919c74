#include "Playback/MediaStreamPlayer.h"

#include <QAudioOutput>

// Qt 6.4's FFmpeg backend opens the address inside setSource(), blocking the GUI thread for as long as the
// server takes to answer (forever for one that never does); the GStreamer backend opens it on its own.
void MediaStreamPlayer::pinBackend() {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", backend);
}

MediaStreamPlayer::MediaStreamPlayer(QObject *parent) : QObject(parent) {}

MediaStreamPlayer::~MediaStreamPlayer() {
    if (player_)
        player_->stop();
}

void MediaStreamPlayer::ensure() {
    if (player_)
        return;
    // QMediaPlayer has no switch for waiting to minimise stalling: the backend buffers before it plays.
    player_ = new QMediaPlayer(this);
    output_ = new QAudioOutput(this);
    player_->setAudioOutput(output_);
    // A failing address may raise several errors (and then claim to play): only the first counts.
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            stopped(error);
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            stopped(QMediaPlayer::NoError);
    });
}

void MediaStreamPlayer::play(const QUrl &url) {
    ensure();
    // Stopping drops the old item's pipeline and whatever it still had to say.
    player_->stop();
    told_ = false;
    player_->setSource(url);
    player_->play();
}

void MediaStreamPlayer::pause() {
    if (player_)
        player_->pause();
}

void MediaStreamPlayer::stop() {
    told_ = true;
    if (!player_)
        return;
    player_->stop();
    player_->setSource(QUrl());
}

bool MediaStreamPlayer::sounding() const {
    // A live stream may report buffering all along while it plays: the moving position is what tells.
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState && player_->position() > 0;
}

qint64 MediaStreamPlayer::positionMs() const { return player_ ? player_->position() : 0; }

void MediaStreamPlayer::stopped(QMediaPlayer::Error error) {
    if (told_)
        return;
    told_ = true;
    if (onStopped)
        onStopped(error);
}
