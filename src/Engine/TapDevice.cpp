/*
 * Pulls stereo audio from the tap in pieces of at most devicePieceFrames and hands it out as Float
 * or Int16 bytes. A read of positive length is answered in full: bytes past the last whole frame,
 * or the whole buffer once close() has dropped the tap, are zeroed. Float data is rendered
 * straight into the caller's buffer when its alignment allows; otherwise it passes through
 * scratch_, which is why a piece may not exceed that buffer.
 */
#include "Engine/TapDevice.h"

#include "Engine/OutputTap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr qint64 devicePieceFrames = 4096;
}

TapDevice::TapDevice(std::shared_ptr<OutputTap> tap, QAudioFormat::SampleFormat format, QObject *parent)
    : QIODevice(parent), tap_(std::move(tap)), format_(format), scratch_(devicePieceFrames * 2, 0.0f) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void TapDevice::close() {
    QIODevice::close();
    tap_.reset();
}

int TapDevice::bytesPerFrame() const { return format_ == QAudioFormat::Int16 ? 4 : 8; }

qint64 TapDevice::bytesAvailable() const {
    // Always "plenty": silence fills any gap.
    return (qint64(1) << 20) + QIODevice::bytesAvailable();
}

qint64 TapDevice::readData(char *data, qint64 maxlen) {
    if (maxlen <= 0)
        return 0;
    const int bpf = bytesPerFrame();
    const qint64 frames = maxlen / bpf;
    qint64 done = 0;
    if (tap_) {
        const bool aligned = reinterpret_cast<quintptr>(data) % alignof(float) == 0;
        while (done < frames) {
            const qint64 n = std::min(frames - done, devicePieceFrames);
            char *at = data + done * bpf;
            if (format_ == QAudioFormat::Float && aligned) {
                tap_->render(reinterpret_cast<float *>(at), n);
            } else {
                tap_->render(scratch_.data(), n);
                if (format_ == QAudioFormat::Float) {
                    std::memcpy(at, scratch_.data(), size_t(n) * 8);
                } else {
                    for (qint64 i = 0; i < 2 * n; ++i) {
                        const float x = scratch_[size_t(i)];
                        // NaN and infinity become silence, since they have no integer value to
                        // convert to. Full scale is symmetric: 1.0 gives 32767 and -1.0 gives
                        // -32767.
                        const float v = std::isfinite(x) ? std::clamp(x, -1.0f, 1.0f) : 0.0f;
                        const qint16 s = qint16(std::lrint(v * 32767.0f));
                        std::memcpy(at + 2 * i, &s, 2);
                    }
                }
            }
            done += n;
        }
    }
    // With maxlen 10 in Int16, two frames fill 8 bytes and the last 2 are zeroed.
    std::memset(data + done * bpf, 0, size_t(maxlen - done * bpf));
    // Silence counts too, so the count keeps moving without a tap.
    framesRead_ += frames;
    return maxlen;
}
