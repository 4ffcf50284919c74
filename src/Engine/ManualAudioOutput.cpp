/*
 * Lets the caller drive rendering: pull() asks the attached tap for frames, or writes silence, and
 * passes the result to the WAV writer if one is recording. One mutex covers the tap, the counters
 * and the writer, so a recording cannot be finished in the middle of a pull.
 */
#include "Engine/ManualAudioOutput.h"

#include "Engine/OutputTap.h"
#include "Engine/WavWriter.h"

#include <cstring>

ManualAudioOutput::ManualAudioOutput() = default;
// Defaulted here because the header only forward-declares WavWriter, and unique_ptr needs the
// complete type to delete it.
ManualAudioOutput::~ManualAudioOutput() = default;

qint64 ManualAudioOutput::latencyNanos() const {
    std::lock_guard g(mutex_);
    return latency_;
}

void ManualAudioOutput::setLatencyNanos(qint64 nanos) {
    std::lock_guard g(mutex_);
    latency_ = nanos;
}

qint64 ManualAudioOutput::pull(float *dst, qint64 frames, qint64 nowNanos) {
    if (frames < 1)
        return 0;
    std::lock_guard g(mutex_);
    qint64 supplied = 0;
    if (running_ && tap_) {
        tap_->render(dst, frames, nowNanos, &supplied);
    } else {
        std::memset(dst, 0, size_t(frames) * 2 * sizeof(float));
    }
    // Counts silent frames too, unlike the returned `supplied`.
    pulled_ += frames;
    if (wav_)
        wav_->write(dst, frames);
    return supplied;
}

std::vector<float> ManualAudioOutput::pull(qint64 frames) {
    std::vector<float> out(size_t(std::max<qint64>(0, frames)) * 2);
    pull(out.data(), frames);
    return out;
}

bool ManualAudioOutput::startRecording(const QString &path) {
    std::lock_guard g(mutex_);
    // The file's rate comes from the tap, so one must be attached first.
    if (!tap_)
        return false;
    wav_ = std::make_unique<WavWriter>(path, tap_->rate());
    if (!wav_->ok()) {
        wav_.reset();
        return false;
    }
    return true;
}

bool ManualAudioOutput::stopRecording() {
    std::lock_guard g(mutex_);
    if (!wav_)
        return false;
    const bool ok = wav_->finish();
    wav_.reset();
    return ok;
}

std::shared_ptr<OutputTap> ManualAudioOutput::tap() const {
    std::lock_guard g(mutex_);
    return tap_;
}

qint64 ManualAudioOutput::pulledFrames() const {
    std::lock_guard g(mutex_);
    return pulled_;
}
