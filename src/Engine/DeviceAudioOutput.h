#pragma once
// The sound card: a stream on the sound server (SoundStream) that the server's requests fill from an
// OutputTap, on the stream's own raised thread ("audio-out"). Control calls come from the owner's thread
// (the engine thread); the filling never waits for the owner.
#include "Engine/AudioOutput.h"
#include "Platform/SoundStream.h"

#include <QByteArray>
#include <atomic>
#include <memory>

class DeviceAudioOutput : public AudioOutput {
public:
    DeviceAudioOutput();
    ~DeviceAudioOutput() override;

    // Whether the system has an output device at all.
    static bool deviceAvailable();

    Kind kind() const override { return Kind::device; }
    bool attach(std::shared_ptr<OutputTap> tap) override;
    void start() override;
    void pause() override;
    bool isRunning() const override;
    qint64 latencyNanos() const override;
    // The stream thread's grant, known before any stream is made.
    bool realtime() const override;
    // The server moves a stream that follows its default output on its own; this asks it to for servers
    // that keep a stream where it is.
    void routeChanged() override;
    // From this call on the output only fails to start; the player replaces it once the server is back.
    void serverLost() override;
    ServerGaps serverGaps() const override;

    // The device in use (empty before the first attach); for the log.
    QString deviceName() const;
    // What the server's buffer is asked to hold now (it grows after underruns and shrinks back).
    int bufferMs() const override { return stream_.bufferMs(); }

private:
    bool open(QString *why);

    SoundStream stream_;
    std::shared_ptr<OutputTap> tap_;
    unsigned flushesAtPause_ = 0; // the tap's flushes when the stream was last corked
    std::atomic<bool> serverGone_{false};
};
