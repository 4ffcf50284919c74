#pragma once
// The web radio's stream player over QMediaPlayer and QAudioOutput, made on the first play (the media
// backend starts only when a station does). GUI thread.
#include "Playback/StreamPlayer.h"

#include <QObject>

class QAudioOutput;

class MediaStreamPlayer : public QObject, public StreamPlayer {
    Q_OBJECT
public:
    // The media backend that opens stream addresses without blocking the calling thread.
    static constexpr const char *backend = "gstreamer";
    // Sets QT_MEDIA_BACKEND to `backend` unless the user chose one; before the first media object.
    static void pinBackend();

    explicit MediaStreamPlayer(QObject *parent = nullptr);
    ~MediaStreamPlayer() override;

    void play(const QUrl &url) override;
    void pause() override;
    void stop() override;

    // The item plays and its position has moved (tests).
    bool sounding() const;
    qint64 positionMs() const;

private:
    void ensure();
    void stopped(QMediaPlayer::Error error);

    QMediaPlayer *player_ = nullptr;
    QAudioOutput *output_ = nullptr;
    bool told_ = true; // onStopped was called for the current item, or there is none
};
