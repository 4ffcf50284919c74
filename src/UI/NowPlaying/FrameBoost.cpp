#include "UI/NowPlaying/FrameBoost.h"
#include "Core/Delays.h"
#include "UI/Components/services/App.h"

FrameBoost::FrameBoost(QObject *parent) : FrameBoost(App::timers(), parent) {}

FrameBoost::FrameBoost(Delays &delays, QObject *parent) : QObject(parent), delays_(delays) {}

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
