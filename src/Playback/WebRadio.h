#pragma once
// Placeholder internet radio player. GUI thread.
#include <QObject>
#include <QPointer>

class PlaybackManager;
class NowPlaying;

class WebRadio : public QObject {
    Q_OBJECT
public:
    explicit WebRadio(PlaybackManager *pm) : pm_(pm) {}
    QPointer<NowPlaying> nowPlaying; // weak: the bridge outlives nothing here

private:
    PlaybackManager *pm_;
};
