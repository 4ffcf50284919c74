#pragma once
// What the web radio streams with: one item at a time, started, paused or dropped, and a word when the
// stream stops by itself. One seam, so the radio's states are tested without a media backend. GUI thread.
#include <QMediaPlayer>
#include <QUrl>
#include <functional>

class StreamPlayer {
public:
    virtual ~StreamPlayer() = default;

    // Replaces the current item with a new one for `url` and starts it.
    virtual void play(const QUrl &url) = 0;
    // Pauses; the item stays.
    virtual void pause() = 0;
    // Stops and drops the item.
    virtual void stop() = 0;

    // Called at most once per item when it stops by itself: why, NoError when the stream ended.
    std::function<void(QMediaPlayer::Error)> onStopped;
};
