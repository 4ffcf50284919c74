#include "Engine/NullAudioOutput.h"

#include "Core/Uptime.h"
#include "Engine/AudioThread.h"
#include "Engine/OutputTap.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr qint64 nullPieceFrames = 1024;
constexpr auto period = std::chrono::milliseconds(10);
constexpr qint64 maxCatchUpNanos = 200'000'000; // after a stall, do not swallow seconds at once
} // namespace

NullAudioOutput::NullAudioOutput() : scratch_(nullPieceFrames * 2, 0.0f) {
    thread_ = std::thread([this] { run(); });
}

NullAudioOutput::~NullAudioOutput() {
    {
        std::lock_guard g(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NullAudioOutput::start() {
    SoftwareAudioOutput::start();
    wake_.notify_all();
}

void NullAudioOutput::run() {
    AudioThread::begin(QStringLiteral("audio-null"));
    // Like a sound card's thread: the pull must come on time for the clock to be smooth.
    realtime_ = AudioThread::requestRealtime();
    std::unique_lock lock(mutex_);
    qint64 last = 0;  // uptime of the last pull; 0 after a pause
    qint64 carry = 0; // nanoseconds not yet turned into whole frames
    while (!quit_) {
        if (!running_ || !tap_) {
            last = 0;
            carry = 0;
            wake_.wait(lock, [this] { return quit_ || (running_ && tap_); });
            continue;
        }
        const qint64 now = uptimeNanos();
        if (last == 0)
            last = now;
        const int rate = tap_->rate();
        const qint64 elapsed = std::min(now - last, maxCatchUpNanos) + carry;
        last = now;
        qint64 frames = elapsed * rate / 1'000'000'000;
        carry = elapsed - frames * 1'000'000'000 / rate;
        while (frames > 0) {
            const qint64 n = std::min(frames, nullPieceFrames);
            tap_->render(scratch_.data(), n, now);
            frames -= n;
        }
        wake_.wait_for(lock, period);
    }
}
