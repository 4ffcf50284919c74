/*
 * Works as a restartable timer: start() and stop() each raise stopGen_, and a delayed stop acts
 * only while the number it captured is still the newest and the run is still on.
 */
#include "UI/NowPlaying/FrameBoost.h"
#include "Core/Delays.h"

FrameBoost::FrameBoost(QObject *parent) : FrameBoost(NowPlayingDeps::fromApp(), parent) {}

FrameBoost::FrameBoost(const NowPlayingDeps &deps, QObject *parent) : QObject(parent), delays_(deps.timers()) {}

void FrameBoost::start() {
    ++stopGen_;
    if (running_)
        return;
    running_ = true;
    ++runs_;
    emit runningChanged();
}

void FrameBoost::stop(int afterMs) {
    const quint64 gen = ++stopGen_;
    delays_.after(afterMs, this, [this, gen] {
        if (gen != stopGen_ || !running_)
            return;
        running_ = false;
        emit runningChanged();
    });
}
