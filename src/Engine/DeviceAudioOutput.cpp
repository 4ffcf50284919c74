/*
 * Connects a tap, which supplies the samples, to a stream on the sound server, which asks for
 * them. Attaching opens a stream at the tap's rate; starting reopens it if it has died, drops
 * stale audio and plays. The stream's callback holds a plain pointer to the tap, so the stream is
 * closed before the tap is replaced or let go. Once the server is reported lost, attaching a tap
 * and starting both fail without trying the stream.
 */
#include "Engine/DeviceAudioOutput.h"

#include "Core/Log.h"
#include "Engine/DecodeError.h"
#include "Engine/OutputTap.h"
#include "Platform/SoundServer.h"

DeviceAudioOutput::DeviceAudioOutput() {
    SoundServer::nameStreams(); // the program's name and icon, before the first connection
}

// tap_ is declared after stream_ and so is destroyed first; closing here ends the callback's use
// of it beforehand.
DeviceAudioOutput::~DeviceAudioOutput() { stream_.close(); }

bool DeviceAudioOutput::deviceAvailable() { return SoundStream::serverHasOutput(); }

bool DeviceAudioOutput::open(QString *why) {
    OutputTap *tap = tap_.get();
    // Stream thread: the tap's copy is all it does; a tap's stop is silence, never a short answer.
    return stream_.open(
        tap_->rate(),
        [tap](float *dst, qint64 frames, qint64 nowNanos, qint64 latencyNanos) {
            // Set first, so the tap has this request's latency while it renders.
            tap->setLatencyNanos(latencyNanos);
            tap->render(dst, frames, nowNanos);
        },
        why);
}

// A null tap detaches and counts as success. On failure the tap is let go, so a later start() has
// nothing to open.
bool DeviceAudioOutput::attach(std::shared_ptr<OutputTap> tap) {
    stream_.close();
    tap_ = std::move(tap);
    if (!tap_)
        return true;
    QString why;
    if (serverGone_ || !open(&why)) {
        if (!serverGone_)
            Log::e(QStringLiteral("audio"), QStringLiteral("No output for %1 Hz: %2").arg(tap_->rate()).arg(why));
        tap_.reset();
        return false;
    }
    // The baseline for start(): only flushes counted after this point call for a drop.
    flushesAtPause_ = tap_->flushes();
    Log::i(QStringLiteral("audio"),
           QStringLiteral("Output on %1 (%2 Hz, %3 ms buffered, %4)")
               .arg(QString::fromUtf8(stream_.sinkName()))
               .arg(tap_->rate())
               .arg(stream_.bufferMs())
               .arg(stream_.realtime() ? QStringLiteral("real-time") : QStringLiteral("normal priority")));
    return true;
}

// An empty `why` means success all the way through, so each failing branch must put some text in
// it; the throw at the end depends on that.
void DeviceAudioOutput::start() {
    QString why;
    if (serverGone_) {
        why = QStringLiteral("the sound server is gone");
    } else if (!tap_) {
        why = QStringLiteral("no output is open");
    } else {
        // A stream that died with its device or connection is made anew on whatever is there now.
        if (stream_.failed() || !stream_.isOpen()) {
            stream_.close();
            if (open(&why))
                why.clear();
            else if (why.isEmpty())
                why = QStringLiteral("no output for %1 Hz").arg(tap_->rate());
        }
        if (why.isEmpty()) {
            // What the server still holds from before a seek or another track is not to be heard.
            if (tap_->flushes() != flushesAtPause_)
                stream_.drop();
            if (!stream_.play(&why) && why.isEmpty())
                why = QStringLiteral("the stream failed");
        }
    }
    if (!why.isEmpty())
        throw DecodeError(QStringLiteral("Audio output failed to start (%1)").arg(why));
}

void DeviceAudioOutput::pause() {
    stream_.pause();
    // If the tap flushes between this pause and the next start, the counts differ and start()
    // drops what the server still holds. A plain pause and resume keeps it.
    if (tap_)
        flushesAtPause_ = tap_->flushes();
}

bool DeviceAudioOutput::isRunning() const { return stream_.playing(); }

qint64 DeviceAudioOutput::latencyNanos() const { return stream_.latencyNanos(); }

bool DeviceAudioOutput::realtime() const { return stream_.realtime(); }

void DeviceAudioOutput::routeChanged() {
    if (!serverGone_)
        stream_.followDefault();
}

void DeviceAudioOutput::serverLost() { serverGone_ = true; }

AudioOutput::ServerGaps DeviceAudioOutput::serverGaps() const {
    const SoundStream::Underruns u = stream_.underruns();
    return {u.count, u.longestNanos};
}

QString DeviceAudioOutput::deviceName() const { return QString::fromUtf8(stream_.sinkName()); }
